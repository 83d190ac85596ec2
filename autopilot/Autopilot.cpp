// The autopilot's choices, ten times a second of game time. Which look belongs to which card is
// learnt as a player learns it: an object of that look goes into the hole and the card's picture
// flies out. Whether an object fits is judged from its drawn width against the drawn opening
// (less the grow power-up's widening while it runs), and a look seen refused stays too wide until
// the size label rises.
#include "autopilot/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "engine/input/Input.h"
#include "engine/ui/UI.h"

using namespace engine;

namespace autopilot {

namespace {
constexpr const char* kPanel = "GameCanvas/GamePanel/";
constexpr float kTargetBonus = 0.35f;  // a card's picture counts as this share of its distance
constexpr float kDetour = 3.0f;        // and anything else as this much further away
constexpr float kNearby = 3.5f;        // how near an unwanted object must be to be taken by the way
constexpr float kBlocked = 12.0f;      // and anything behind a too wide object as this much further
constexpr float kKeep = 0.7f;          // the current target's score counts this share
constexpr double kStuckWindow = 1.5;   // seconds of headway looked at for being stuck
constexpr float kUnknownBonus = 0.6f;  // an untried look, while some card's look is unknown
constexpr double kFlight = 0.6;        // a picture leaves the hole within this of its object going
constexpr double kRefused = 2.5;       // an object lying this long in the opening was refused
constexpr double kGrowLasts = 11.5;    // the grow power-up's widening, shrinking back included
float Flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
}  // namespace

Autopilot::Autopilot(World& world) : world_(world), screen_(world) {}

void Autopilot::BeforeSceneUnload() {
    known_.clear();
    floor_.clear();
    releasePending_ = false;
    target_ = {};
    ignoreUntil_.clear();
    waypoints_.clear();
    growUntil_ = -1;
    trail_.clear();
    trailSince_ = 0;
    escapeUntil_ = 0;
    vanished_.clear();
    flew_.clear();
    picturesSeen_.clear();
    votes_.clear();
    noPicture_.clear();
    refused_.clear();
    waypoint_ = 0;
    startSeconds_ = -1;
    nextUse_.clear();
    nextDecision_ = 0;
    noTargetSince_ = -1;
}

void Autopilot::EndFrame() {
    if (releasePending_) {
        world_.GetSystem<Input>().FeedPointer(PointerKind::Up, release_.x, release_.y);
        releasePending_ = false;
        return;
    }
    if (idle_ || !screen_.HoleFound()) return;
    if (screen_.Result() != Outcome::Playing) {
        Steer(screen_.HolePosition());  // hands off the stick
        return;
    }
    double now = world_.time().time();
    if (now < nextDecision_) return;
    nextDecision_ = now + 0.1;
    Decide();
}

void Autopilot::Steer(Vec3 goal) {
    Vec3 hole = screen_.HolePosition();
    auto& input = world_.GetSystem<Input>();
    goal_ = Route(hole, goal);
    Vec3 to = goal_ - hole;
    to.y = 0;
    if (to.Length() < 0.05f) {
        input.FeedAxis("Horizontal", 0);
        input.FeedAxis("Vertical", 0);
        return;
    }
    Vec3 d = to.Normalized();
    input.FeedAxis("Horizontal", d.x);
    input.FeedAxis("Vertical", d.z);
}

namespace {
bool In(const Vec4& r, Vec3 p, float m = 0) {
    return p.x >= r.x - m && p.x <= r.z + m && p.z >= r.y - m && p.z <= r.w + m;
}
}  // namespace

Vec3 Autopilot::Route(Vec3 hole, Vec3 goal) const {
    const auto& parts = floor_;
    int n = static_cast<int>(parts.size());
    if (n < 2) return goal;
    // Drawn floor pieces meet edge to edge.
    constexpr float e = 0.05f;
    auto touching = [&](int a, int b) {
        return parts[a].x <= parts[b].z + e && parts[b].x <= parts[a].z + e && parts[a].y <= parts[b].w + e &&
               parts[b].y <= parts[a].w + e;
    };
    // Steps from every part to the goal's part, breadth first.
    int goalPart = -1;
    for (int i = 0; i < n && goalPart < 0; ++i)
        if (In(parts[i], goal, 0.5f)) goalPart = i;
    if (goalPart < 0) return goal;
    std::vector<int> steps(n, -1);
    std::vector<int> queue{goalPart};
    steps[goalPart] = 0;
    for (size_t q = 0; q < queue.size(); ++q)
        for (int j = 0; j < n; ++j)
            if (steps[j] < 0 && touching(queue[q], j)) steps[j] = steps[queue[q]] + 1, queue.push_back(j);
    int here = -1;
    for (int i = 0; i < n; ++i)
        if (In(parts[i], hole) && steps[i] >= 0 && (here < 0 || steps[i] < steps[here])) here = i;
    if (here < 0 || steps[here] == 0) return goal;
    for (int j = 0; j < n; ++j) {
        if (steps[j] != steps[here] - 1 || !touching(here, j)) continue;
        // The middle of the join, a little into the next part.
        Vec4 a = parts[here], b = parts[j];
        float x0 = std::max(a.x, b.x), x1 = std::min(a.z, b.z), z0 = std::max(a.y, b.y), z1 = std::min(a.w, b.w);
        Vec3 mid{(x0 + x1) / 2, 0, (z0 + z1) / 2};
        Vec3 into{(b.x + b.z) / 2 - mid.x, 0, (b.y + b.w) / 2 - mid.z};
        if (into.Length() > 0.01f) mid = mid + into.Normalized() * 0.8f;
        return mid;
    }
    return goal;
}

bool Autopilot::PathClear(Vec3 from, Vec3 to) const {
    float rim = screen_.HoleRadius() * 1.25f;
    Vec3 d{to.x - from.x, 0, to.z - from.z};
    float len = d.Length();
    if (len < 0.01f) return true;
    Vec3 u = d / len;
    for (const Known& k : known_) {
        if (Fits(k)) continue;
        Vec3 v{k.position.x - from.x, 0, k.position.z - from.z};
        float along = std::clamp(v.x * u.x + v.z * u.z, 0.0f, len);
        Vec3 closest = from + u * along;
        if (Flat(closest, k.position) < rim + k.width / 2 + 0.2f) return false;
    }
    return true;
}

bool Autopilot::TooWideNear(Vec3 at, float radius) const {
    for (const Known& k : known_)
        if (!Fits(k) && Flat(k.position, at) < radius + k.width / 2) return true;
    return false;
}

bool Autopilot::Click(const std::string& button) {
    auto* ui = world_.FindSystem<UI>();
    if (!ui) return false;
    auto at = ui->ScreenCentreOf(kPanel + button);
    if (!at) return false;
    auto& input = world_.GetSystem<Input>();
    // Press now, release on the next frame, as a finger does.
    input.FeedPointer(PointerKind::Down, at->x, at->y);
    release_ = Vec3{at->x, at->y, 0};
    releasePending_ = true;
    ++clicks_[button];
    return true;
}

Vec3 Autopilot::Explore(Vec3 hole) {
    if (waypoints_.empty()) {
        for (const Vec4& f : screen_.Floor()) {
            for (float x = f.x + 3; x <= f.z - 3 + 0.01f; x += 6)
                for (float z = f.y + 3; z <= f.w - 3 + 0.01f; z += 6) waypoints_.push_back({x, 0, z});
        }
        if (waypoints_.empty()) waypoints_.push_back(hole);
    }
    // The nearest point not yet visited; once all are visited, start over.
    for (int pass = 0; pass < 2; ++pass) {
        float best = 1e9f;
        size_t pick = waypoints_.size();
        for (size_t i = 0; i < waypoints_.size(); ++i) {
            if (waypoints_[i].y > 0) continue;  // y marks a visited point
            float d = Flat(waypoints_[i], hole);
            if (d < 2.5f) {
                waypoints_[i].y = 1;
                continue;
            }
            if (d < best) best = d, pick = i;
        }
        if (pick < waypoints_.size()) return waypoints_[pick];
        for (auto& w : waypoints_) w.y = 0;
    }
    return hole;
}

bool Autopilot::Fits(const Known& k) const {
    if (k.width > opening_ * 0.97f) return false;
    auto r = refused_.find(k.look);
    return r == refused_.end() || r->second.first != screen_.HoleLevel() || k.width < r->second.second * 0.98f;
}

Picture Autopilot::PictureOf(Look look) const {
    auto v = votes_.find(look);
    if (v == votes_.end()) return nullptr;
    Picture best = nullptr;
    float most = 0;
    // Ties go by what the pictures show, not by where they happen to sit in memory.
    for (const auto& [picture, n] : v->second)
        if (n > most || (n == most && best && PictureKey(picture) < PictureKey(best))) most = n, best = picture;
    auto none = noPicture_.find(look);
    // Mostly gone without a picture: the votes were neighbours' pictures.
    if (none != noPicture_.end() && none->second > 2 * most + 1) return nullptr;
    return best;
}

std::map<Look, Picture> Autopilot::Learnt() const {
    std::map<Look, Picture> out;
    for (const auto& [look, v] : votes_)
        if (Picture p = PictureOf(look)) out[look] = p;
    return out;
}

bool Autopilot::Unknown(Look look) const {
    auto none = noPicture_.find(look);
    return votes_.find(look) == votes_.end() && (none == noPicture_.end() || none->second < 2);
}

void Autopilot::Observe(double now) {
    for (const FlyingPicture& f : screen_.FlyingPictures()) {
        if (std::find(picturesSeen_.begin(), picturesSeen_.end(), f.object) != picturesSeen_.end()) continue;
        picturesSeen_.push_back(f.object);
        flew_.push_back({now, f.picture});
    }
    Vec3 hole = screen_.HolePosition();
    float reach = screen_.HoleRadius() + 1.5f;
    for (auto it = known_.begin(); it != known_.end();) {
        if (screen_.Gone(it->object)) {
            if (Flat(it->position, hole) < reach || it->fellAt >= 0) vanished_.push_back({now, it->look});
            it = known_.erase(it);
            continue;
        }
        // Lying below the floor inside the opening; one that dropped off the platform's edge is
        // not in the hole and says nothing about what the hole takes.
        if (screen_.InTheHole(it->object) && Flat(it->position, hole) < reach) {
            if (it->fellAt < 0) it->fellAt = now;
            if (now - it->fellAt > kRefused) {
                // Lying in the opening and not taken: this look, this wide, needs a bigger hole.
                auto& r = refused_[it->look];
                int level = screen_.HoleLevel();
                if (r.first != level || it->width < r.second) r = {level, it->width};
                it = known_.erase(it);
                continue;
            }
        }
        ++it;
    }
    Learn(now);
}

void Autopilot::Learn(double now) {
    // A look that went into the hole sent the pictures that flew out just after; when several
    // looks went together, each gets a share of the vote.
    std::vector<Vanished> waiting;
    for (const Vanished& v : vanished_) {
        if (now - v.at < kFlight) {
            waiting.push_back(v);
            continue;
        }
        std::set<Look> together;
        for (const Vanished& w : vanished_)
            if (std::fabs(w.at - v.at) <= 0.15) together.insert(w.look);
        bool any = false;
        for (const Flew& f : flew_)
            if (f.at >= v.at - 0.15 && f.at <= v.at + kFlight) {
                votes_[v.look][f.picture] += 1.0f / static_cast<float>(together.size());
                any = true;
            }
        if (!any) ++noPicture_[v.look];
    }
    vanished_ = std::move(waiting);
    picturesSeen_.erase(std::remove_if(picturesSeen_.begin(), picturesSeen_.end(),
                                       [&](const Ref<SceneObject>& o) { return screen_.Gone(o); }),
                        picturesSeen_.end());
    flew_.erase(std::remove_if(flew_.begin(), flew_.end(), [&](const Flew& f) { return now - f.at > 3 * kFlight; }),
                flew_.end());
}

void Autopilot::Decide() {
    double now = world_.time().time();
    Vec3 hole = screen_.HolePosition();
    std::vector<Card> cards = screen_.Cards();
    opening_ = 2 * screen_.HoleRadius() / (now < growUntil_ ? 1.2f : 1.0f);
    if (floor_.empty()) floor_ = screen_.Floor();

    // What is in view replaces what was remembered of it.
    for (const SeenObject& s : screen_.VisibleObjects()) {
        auto it = std::find_if(known_.begin(), known_.end(), [&](const Known& k) { return k.object == s.object; });
        if (it == known_.end()) known_.push_back({s.object, s.position, s.width, s.look});
        else it->position = s.position, it->width = s.width, it->fellAt = -1;
    }
    Observe(now);

    auto onCard = [&](Picture p) {
        for (const Card& c : cards)
            if (c.count > 0 && c.picture == p) return true;
        return false;
    };
    // Cards whose look is not known yet make untried looks worth a try.
    bool cardUnknown = false;
    for (const Card& c : cards) {
        bool found = false;
        for (const auto& [look, v] : votes_) found |= PictureOf(look) == c.picture;
        cardUnknown |= c.count > 0 && !found;
    }
    auto wanted = [&](Look look) { return onCard(PictureOf(look)); };
    auto maybe = [&](Look look) { return cardUnknown && Unknown(look); };
    // Pictures the cards still ask for come first. Anything else that fits only feeds the next
    // threshold: worth a detour while a wanted look is still too wide for the hole, otherwise
    // taken only when it lies close by, and the floor is searched for the cards' looks.
    bool wantedTooWide = false;
    for (const Known& k : known_)
        if ((wanted(k.look) || maybe(k.look)) && !Fits(k)) wantedTooWide = true;
    const Known* best = nullptr;
    float bestScore = 1e9f;
    for (const Known& k : known_) {
        if (!Fits(k) || k.fellAt >= 0) continue;
        auto ig = ignoreUntil_.find(k.object.get());
        if (ig != ignoreUntil_.end() && ig->second > now) continue;
        float d = Flat(k.position, hole);
        bool w = wanted(k.look), m = !w && maybe(k.look);
        if (!w && !m && !wantedTooWide && d > kNearby) continue;
        float score = w ? d * kTargetBonus : m ? d * kUnknownBonus : d + kDetour;
        if (!PathClear(hole, k.position)) score += kBlocked;
        // The target in hand is kept unless another is clearly better: without it two goals
        // whose scores cross as the hole moves would each undo the other's step.
        if (k.object == target_) score *= kKeep;
        if (score < bestScore) bestScore = score, best = &k;
    }

    // Stuck: the hole made no headway over the last second and a half while steering somewhere.
    // Judged on every decision against the whole window, so a hole rocking between two goals
    // is stuck too (a once-a-second sample can land on the same phase of the rocking each time).
    trail_.push_back({now, hole});
    while (!trail_.empty() && now - trail_.front().first > kStuckWindow) trail_.pop_front();
    float spread = 0;
    for (const auto& [t, p] : trail_) spread = std::max(spread, Flat(p, hole));
    if (now - trailSince_ >= kStuckWindow && spread < 1.0f && now > escapeUntil_) {
        // Its own random numbers: the game's stream stays as it would be without it.
        rng_ = rng_ * 6364136223846793005ULL + 1442695040888963407ULL;
        float a = static_cast<float>((rng_ >> 33) % 6283) / 1000.0f;
        escapeDir_ = {std::cos(a), 0, std::sin(a)};
        escapeUntil_ = now + 0.7;
        if (target_) ignoreUntil_[target_.get()] = now + 4;
        trail_.clear();
        trailSince_ = now + 0.7;
    }
    UsePowerUps(cards);
    if (now < escapeUntil_) {
        Steer(hole + escapeDir_ * 3.0f);
        return;
    }
    if (best) {
        if (target_ != best->object) target_ = best->object, targetSince_ = now;
        // A target sat on for long is refused by the hole: leave it for a while.
        if (Flat(best->position, hole) < 0.6f && now - targetSince_ > 2.5) {
            ignoreUntil_[target_.get()] = now + 6;
            target_ = {};
        }
        noTargetSince_ = -1;
        Steer(best->position);
        return;
    }
    target_ = {};
    if (noTargetSince_ < 0) noTargetSince_ = now;
    Steer(Explore(hole));
}

void Autopilot::UsePowerUps(const std::vector<Card>& cards) {
    double now = world_.time().time();
    auto ready = [&](const std::string& b) { return now >= nextUse_[b] && screen_.PowerUpCount(kPanel + b) > 0; };
    auto use = [&](const std::string& b, double gap) {
        if (Click(b)) nextUse_[b] = now + gap;
    };
    std::optional<int> left = screen_.TimerSeconds();
    if (startSeconds_ < 0 && left) startSeconds_ = *left;
    Vec3 hole = screen_.HolePosition();

    int near = 0;
    bool tooBigTarget = false;
    for (const Known& k : known_) {
        bool fits = Fits(k);
        if (fits && Flat(k.position, hole) < 7) ++near;
        Picture p = PictureOf(k.look);
        for (const Card& c : cards)
            if (c.count > 0 && c.picture == p && !fits) tooBigTarget = true;
    }
    // Magnet: worth it with a crowd of swallowable objects around, and only with nothing too
    // wide in its reach (it pulls everything tagged, and a pulled wide object plugs the hole).
    float reach = 6.0f * screen_.HoleRadius() / 0.8f;
    if (near >= 5 && !TooWideNear(hole, reach + 3) && ready("MiknatisButonu")) use("MiknatisButonu", 16);
    // Freeze: when the clock runs low with cards left.
    if (left && startSeconds_ > 0 && *left < startSeconds_ * 0.35 && !cards.empty() && ready("DondurmaButonu"))
        use("DondurmaButonu", 16);
    // Compass: nothing worth steering to in sight for a while.
    if (noTargetSince_ >= 0 && now - noTargetSince_ > 4 && ready("PusulaButonu")) use("PusulaButonu", 16);
    // Grow: a wider opening for a while takes in a crowd faster (it does not raise the level, so
    // wanted pictures that are too wide still have to wait for the hole to grow); not next to
    // anything too wide, which the wider opening would let drop in.
    if (near >= 4 && !tooBigTarget && !TooWideNear(hole, 4) && ready("BuyutmeButonu")) {
        use("BuyutmeButonu", 11);
        growUntil_ = now + kGrowLasts;
    }
}

}  // namespace autopilot
