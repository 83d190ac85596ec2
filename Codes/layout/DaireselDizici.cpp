// The layout tool's shapes, its change detection and the per-frame shape keys.
// Counts are rounded half to even; a count that is not a finite int reads as the smallest int,
// so a zero or negative angle step builds no ring and a three-copy cone layer.
#include "Codes/layout/DaireselDizici.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "Codes/layout/DaireselDiziciOverlay.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"

using engine::Quat;
using engine::Vec3;

namespace {

// The range is checked before converting because an out-of-range float has no defined int value.
// 2147483648 is 2^31, which a float holds exactly, while the largest int does not fit a float;
// hence >= at the top and < at the bottom. Examples: 2.5 gives 2, 3.5 gives 4, and 360 / 0 is
// infinite and gives INT_MIN.
int YuvarlaCift(float v) {
    if (!std::isfinite(v) || v >= 2147483648.0f || v < -2147483648.0f) return INT_MIN;
    return engine::RoundToInt(v);
}

// For an equilateral triangle of side s the centre lies s / (2 * sqrt(3)) from each edge and s /
// sqrt(3) from each corner. UcgenPiramitOlustur uses both to centre its layers.
constexpr float kIkiKokUc = 3.4641016f;  // 2 * sqrt(3)
constexpr float kKokUc = 1.7320508f;     // sqrt(3)

}  // namespace

void DaireselDizici::Fields(engine::FieldVisitor& v) {
    v("pref", pref);
    v("aciAraligi", aciAraligi);
    v("yaricap", yaricap);
    v("kareSatir", kareSatir);
    v("kareSutun", kareSutun);
    v("kareAralik", kareAralik);
    v("kupGenislik", kupGenislik);
    v("kupYukseklik", kupYukseklik);
    v("kupDerinlik", kupDerinlik);
    v("kupXAralik", kupXAralik);
    v("kupYAralik", kupYAralik);
    v("kupZAralik", kupZAralik);
    v("aktifSekil", aktifSekil);
}

// The saved _prev values start at 0, so with a non-zero setting such as an angle step of 20 the
// first OnUpdate sees a change and rebuilds with aktifSekil.
void DaireselDizici::OnStart() { DaireOlustur(); }

void DaireselDizici::OnUpdate() {
    engine::Input& input = world().GetSystem<engine::Input>();
    static constexpr struct {
        const char* key;
        SekilTuru shape;
    } kKeys[] = {
        {"Z", SekilTuru::Daire}, {"C", SekilTuru::Kup},           {"V", SekilTuru::Piramit},
        {"B", SekilTuru::Koni},  {"N", SekilTuru::IciBosPiramit}, {"M", SekilTuru::UcgenPiramit},
    };
    for (const auto& k : kKeys) {
        // A key press rebuilds even if its shape is already active, which the change test below
        // would not do.
        if (!input.KeyDown(k.key)) continue;
        aktifSekil = k.shape;
        Temizle();
        SekliOlustur(aktifSekil);
    }
    // Values are saved even when the build was refused, so a refused layout is not tried again
    // each frame but waits for the next change.
    if (DegisiklikVarMi()) {
        Temizle();
        SekliOlustur(aktifSekil);
        DegerleriKaydet();
    }
    if (input.KeyDown(DaireselDiziciOverlay::kToggleKey)) DaireselDiziciOverlay::Ensure(world());
}

void DaireselDizici::SekliOlustur(SekilTuru s) {
    switch (s) {
        case SekilTuru::Daire: DaireOlustur(); break;
        case SekilTuru::Kup: KupOlustur(); break;
        case SekilTuru::Piramit: PiramitOlustur(); break;
        case SekilTuru::Koni: KoniOlustur(); break;
        case SekilTuru::IciBosPiramit: IciBosPiramitOlustur(); break;
        case SekilTuru::UcgenPiramit: UcgenPiramitOlustur(); break;
    }
}

// Must list the same fields as DegerleriKaydet: one compared but not saved would rebuild every
// frame, one saved but not compared would go unnoticed. The kare values are absent because no
// SekilTuru value builds the square grid.
bool DaireselDizici::DegisiklikVarMi() const {
    return aciAraligi != _prevAciAraligi || yaricap != _prevYaricap || kupXAralik != _prevKupXAralik ||
           kupYAralik != _prevKupYAralik || kupZAralik != _prevKupZAralik || kupGenislik != _prevKupGenislik ||
           kupDerinlik != _prevKupDerinlik || kupYukseklik != _prevKupYukseklik || aktifSekil != _prevSekil;
}

void DaireselDizici::DegerleriKaydet() {
    _prevAciAraligi = aciAraligi;
    _prevYaricap = yaricap;
    _prevKupXAralik = kupXAralik;
    _prevKupYAralik = kupYAralik;
    _prevKupZAralik = kupZAralik;
    _prevKupGenislik = kupGenislik;
    _prevKupDerinlik = kupDerinlik;
    _prevKupYukseklik = kupYukseklik;
    _prevSekil = aktifSekil;
}

void DaireselDizici::Temizle() {
    // Works on its own list, since destroying a child changes the object's children during the
    // walk. Destruction is immediate, so the old copies are gone before the new ones are placed in
    // the same frame.
    std::vector<engine::SceneObject*> children = object().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) world().DestroyImmediate(*it);
}

// ---------------------------------------------------------------- copies

bool DaireselDizici::Hazir(int64_t kopyaSayisi) {
    // Gate that a build passes before it places copies; it checks the template first, then the
    // count, and reports one problem at most.
    std::string problem;
    engine::SceneObject* t = pref.get();
    if (!t) {
        problem = "pref is not set; nothing is built";
    } else {
        // Walks from this object up to the root. Copying this object or a parent of it would copy
        // the tool itself into its own layout.
        for (const engine::SceneObject* o = &object(); o; o = o->parent())
            if (o == t) {
                problem = "pref is this object or one of its parents; nothing is built";
                break;
            }
    }
    // Exactly 1000000 copies pass. The counting methods stop at 1000001, which is enough to be
    // refused here.
    if (problem.empty() && kopyaSayisi > kMaxCopies)
        problem = "the layout asks for more than " + std::to_string(kMaxCopies) + " copies; nothing is built";
    if (!problem.empty()) {
        // Once per distinct problem: a NaN field rebuilds every frame.
        if (problem != sonUyari_) log().Warning("DaireselDizici on '" + name() + "': " + problem);
        sonUyari_ = problem;
        return false;
    }
    // Forgetting the last problem after a good check lets the same problem be logged again if it
    // comes back.
    sonUyari_.clear();
    // Read once per build for all its copies; Kopya relies on it, and on a non-null pref, so it
    // must follow a successful Hazir.
    sablonDonus_ = t->transform().rotation();
    return true;
}

void DaireselDizici::Kopya(Vec3 localPosition, bool merkezeBak) {
    engine::Ref<engine::SceneObject> c = world().Instantiate(*pref, &transform());
    if (!c) return;
    engine::Transform& ct = c->transform();
    ct.setLocalPosition(localPosition);
    if (!merkezeBak) {
        ct.setRotation(sablonDonus_);
        return;
    }
    // Needs the position set above, because the direction to the tool's centre is taken in world
    // space. A copy practically at the centre, as with radius 0, gets a zero direction instead of
    // a division by zero.
    Vec3 d = transform().position() - ct.position();
    float len = d.Length();
    d = len > 0.00001f ? d / len : Vec3{};
    // The template's own rotation is combined with the facing, so a template that was turned to
    // look right keeps that turn.
    ct.setRotation(Quat::LookRotation(d, Vec3::Up()) * sablonDonus_);
}

int64_t DaireselDizici::KopyaSayisi(SekilTuru s) const {
    // One past the limit is all Hazir needs to refuse, so counting can stop there and huge sizes
    // cost no long loop.
    const int64_t cap = kMaxCopies + 1;
    int64_t n = 0;
    switch (s) {
        // A step of 20 degrees gives 18; the smallest int that stands for an unusable step becomes
        // 0.
        case SekilTuru::Daire: return std::max(YuvarlaCift(360.0f / aciAraligi), 0);
        case SekilTuru::Kup: {
            if (kupGenislik <= 0 || kupDerinlik <= 0 || kupYukseklik <= 0) return 0;
            n = static_cast<int64_t>(kupGenislik) * kupDerinlik;
            // Width times depth fits 64 bits, but a third factor might not. It is multiplied in
            // only while n is within the limit, so the product stays far below overflow.
            return n >= cap ? cap : std::min(cap, n * kupYukseklik);
        }
        case SekilTuru::Piramit:
        case SekilTuru::IciBosPiramit: {
            if (std::min(kupGenislik, kupDerinlik) <= 0 || kupYukseklik <= 0) return 0;
            int layers = std::min({kupGenislik, kupDerinlik, kupYukseklik});
            // Each layer is one cell shorter on both sides: 3 x 3 x 3 gives 9 + 4 + 1 = 14. The
            // hollow pyramid shares this count as an upper bound; it places 8 + 4 + 1 = 13.
            for (int i = 0; i < layers && n < cap; ++i) n += static_cast<int64_t>(kupGenislik - i) * (kupDerinlik - i);
            return std::min(n, cap);
        }
        case SekilTuru::Koni: {
            if (kupYukseklik <= 0) return 0;
            int b = YuvarlaCift(360.0f / aciAraligi);
            for (int f = 0; f < kupYukseklik && n < cap; ++f) {
                // Same formula as in KoniOlustur, and the two must stay in step. With 18 copies at
                // the base and three layers the sum is 18 + 12 + 6 = 36.
                float h = 1.0f - static_cast<float>(f) / static_cast<float>(kupYukseklik);
                n += std::max(YuvarlaCift(static_cast<float>(b) * h), 3);
            }
            return std::min(n, cap);
        }
        case SekilTuru::UcgenPiramit: {
            // Layers past the width are skipped, so they need no walk.
            int64_t layers = std::min<int64_t>(kupYukseklik, static_cast<int64_t>(kupGenislik) + 1);
            // Three edges of n + 1 copies per layer: width 3 and height 3 give 12 + 9 + 6 = 27,
            // and the tip added below makes 28.
            for (int64_t i = 0; i < layers && n < cap; ++i) n += 3 * (kupGenislik - i + 1);
            return std::min(n + 1, cap);
        }
    }
    return 0;
}

int64_t DaireselDizici::KareKopyaSayisi() const {
    // Zero or negative sides are sorted out first, so two negative ones cannot multiply to a
    // positive count.
    if (kareSatir <= 0 || kareSutun <= 0) return 0;
    return std::min<int64_t>(static_cast<int64_t>(kareSatir) * kareSutun, kMaxCopies + 1);
}

// ---------------------------------------------------------------- shapes

void DaireselDizici::DaireOlustur() {
    int n = YuvarlaCift(360.0f / aciAraligi);
    // An empty ring returns before Hazir, so it logs nothing.
    if (n <= 0 || !Hazir(n)) return;
    for (int i = 0; i < n; ++i) {
        // Steps by the angle as entered, not by 360 / n. A step of 50 gives 7 copies, the last at
        // 300 degrees, so the closing gap is 60.
        float theta = aciAraligi * static_cast<float>(i) * engine::kDeg2Rad;
        Kopya({yaricap * std::cos(theta), 0, yaricap * std::sin(theta)}, true);
    }
}

void DaireselDizici::KareOlustur() {
    if (!Hazir(KareKopyaSayisi())) return;
    // Subtracting half the total span centres the grid on the tool: five columns 2 apart run from
    // -4 to 4.
    for (int i = 0; i < kareSatir; ++i)
        for (int j = 0; j < kareSutun; ++j)
            Kopya({static_cast<float>(j) * kareAralik - static_cast<float>(kareSutun - 1) * kareAralik / 2, 0,
                   static_cast<float>(i) * kareAralik - static_cast<float>(kareSatir - 1) * kareAralik / 2},
                  false);
}

void DaireselDizici::KupOlustur() {
    if (!Hazir(KopyaSayisi(SekilTuru::Kup))) return;
    // Centred in x and z but growing upward from the tool in y: at size 3 and spacing 2, x is -2,
    // 0, 2 and y is 0, 2, 4.
    for (int i = 0; i < kupYukseklik; ++i)
        for (int j = 0; j < kupDerinlik; ++j)
            for (int k = 0; k < kupGenislik; ++k)
                Kopya({static_cast<float>(k) * kupXAralik - static_cast<float>(kupGenislik - 1) * kupXAralik / 2,
                       static_cast<float>(i) * kupYAralik,
                       static_cast<float>(j) * kupZAralik - static_cast<float>(kupDerinlik - 1) * kupZAralik / 2},
                      false);
}

void DaireselDizici::PiramitOlustur() { PiramitKatlari(false); }

void DaireselDizici::IciBosPiramitOlustur() { PiramitKatlari(true); }

void DaireselDizici::PiramitKatlari(bool sadeceKenar) {
    if (std::min(kupGenislik, kupDerinlik) <= 0 || kupYukseklik <= 0) return;
    if (!Hazir(KopyaSayisi(sadeceKenar ? SekilTuru::IciBosPiramit : SekilTuru::Piramit))) return;
    // Stops when the shorter side is down to one cell: 5 wide, 3 deep and 10 high gives three
    // layers of 5 x 3, 4 x 2 and 3 x 1.
    int layers = std::min({kupGenislik, kupDerinlik, kupYukseklik});
    for (int i = 0; i < layers; ++i) {
        int w = kupGenislik - i, r = kupDerinlik - i;
        for (int j = 0; j < r; ++j)
            for (int k = 0; k < w; ++k) {
                // Drops a cell that touches no side of its layer; in a 3 x 3 layer that is just
                // the middle one, and layers two cells wide or less keep all.
                if (sadeceKenar && k != 0 && k != w - 1 && j != 0 && j != r - 1) continue;
                // Centred with this layer's own w and r, so each layer moves in by half a spacing:
                // x is -2, 0, 2 at width 3 and -1, 1 at width 2.
                Kopya({static_cast<float>(k) * kupXAralik - static_cast<float>(w - 1) * kupXAralik / 2,
                       static_cast<float>(i) * kupYAralik,
                       static_cast<float>(j) * kupZAralik - static_cast<float>(r - 1) * kupZAralik / 2},
                      false);
            }
    }
}

void DaireselDizici::KoniOlustur() {
    int layers = kupYukseklik;
    if (layers <= 0) return;
    if (!Hazir(KopyaSayisi(SekilTuru::Koni))) return;
    int b = YuvarlaCift(360.0f / aciAraligi);
    for (int f = 0; f < layers; ++f) {
        // Runs from 1 at the base to 1 / layers at the top and never reaches 0, so the top is
        // still a ring: radius 3 over three layers gives 3, 2, 1.
        float h = 1.0f - static_cast<float>(f) / static_cast<float>(layers);
        int m = std::max(YuvarlaCift(static_cast<float>(b) * h), 3);
        float radius = yaricap * h;
        // Derived from the rounded count, so the copies of each layer are evenly spaced all the
        // way round.
        float step = 360.0f / static_cast<float>(m);
        float y = static_cast<float>(f) * kupYAralik;
        for (int i = 0; i < m; ++i) {
            float theta = step * static_cast<float>(i) * engine::kDeg2Rad;
            // Copies face the tool's own position and not the cone's axis, so with a positive y
            // spacing the higher layers look downward.
            Kopya({radius * std::cos(theta), y, radius * std::sin(theta)}, true);
        }
    }
}

void DaireselDizici::UcgenPiramitOlustur() {
    if (!Hazir(KopyaSayisi(SekilTuru::UcgenPiramit))) return;
    // The same bound as in KopyaSayisi; it keeps n at 0 or above, so the edge walk below has a
    // valid length.
    int64_t layers = std::min<int64_t>(kupYukseklik, static_cast<int64_t>(kupGenislik) + 1);
    for (int i = 0; i < layers; ++i) {
        int n = kupGenislik - i;
        float s = static_cast<float>(n) * kupXAralik;
        float y = static_cast<float>(i) * kupYAralik;
        // For width 3 and spacing 2 the base side is 6: a and b at x -3 and 3 with z about -1.73,
        // c at z about 3.46.
        Vec3 a{-s / 2, y, -s / kIkiKokUc}, b{s / 2, y, -s / kIkiKokUc}, c{0, y, s / kKokUc};
        const Vec3 edges[3][2] = {{a, b}, {b, c}, {c, a}};
        for (const auto& e : edges)
            for (int j = 0; j <= n; ++j) {
                // A layer of width 0 is a single point, and the test avoids 0 / 0. Since j
                // includes both ends, a corner gets a copy from each of its two edges, as the
                // count assumes.
                float t = n == 0 ? 0.0f : engine::Clamp01(static_cast<float>(j) / static_cast<float>(n));
                Kopya(e[0] + (e[1] - e[0]) * t, false);
            }
    }
    // The tip's height comes from kupYukseklik and not from the layers built: height 3 and spacing
    // 2 put it at y 6, above layers at 0, 2 and 4.
    Kopya({0, static_cast<float>(kupYukseklik) * kupYAralik, 0}, false);
}
