// Photo album. Decoded photos are kept by file name and change time, so a look that finds the
// same files decodes nothing; a file that does not decode is logged once and left out.
#include "Codes/panels/FotoGalerisi.h"

#include <algorithm>
#include <cctype>

#include "engine/core/World.h"
#include "engine/platform/Files.h"

using namespace engine;

namespace {

// Accepts a name by the text after its last dot, compared in lower case: "a.PNG" and "b.v2.jpeg"
// pass, a name without a dot does not. Only the name is judged here; whether the content decodes
// is found out in Doku.
bool FotoDosyasi(const std::string& ad) {
    auto dot = ad.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = ad.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "png" || ext == "jpg" || ext == "jpeg";
}

}  // namespace

void FotoGalerisi::Fields(FieldVisitor& v) {
    v("fotoKlasoru", fotoKlasoru);
    v("kareler", kareler);
    v("bosDurumObj", bosDurumObj);
    v("sayiTxt", sayiTxt);
    v("yenilemeAraligi", yenilemeAraligi);
}

void FotoGalerisi::Bindings(BindingVisitor& v) { v("Yenile", &FotoGalerisi::Yenile); }

void FotoGalerisi::OnEnable() { Yenile(); }

void FotoGalerisi::OnUpdate() {
    double now = time().unscaledTime();
    // A negative sonBakis means no look has been made yet, so the interval is skipped. The
    // unscaled clock keeps the interval in real seconds whatever the game's time scale is.
    if (sonBakis >= 0 && now - sonBakis < yenilemeAraligi) return;
    sonBakis = now;
    // Only the directory listing is repeated at each interval. Sorting, decoding and filling the
    // slots wait until the signature differs from the one Yenile stored.
    if (Imza(Fotolar()) != sonImza) Yenile();
}

std::vector<FileEntry> FotoGalerisi::Fotolar() const {
    std::vector<FileEntry> out;
    for (FileEntry& e : world().files().List(world().files().Root() + fotoKlasoru))
        if (!e.folder && FotoDosyasi(e.name)) out.push_back(std::move(e));
    return out;
}

// Joins name and change time of each photo in listing order, so adding, removing, renaming or
// rewriting a photo gives a different text. Yenile takes it before sorting; taken afterwards, it
// could differ from the unsorted list OnUpdate compares and cause needless refills.
std::string FotoGalerisi::Imza(const std::vector<FileEntry>& fotolar) {
    std::string imza;
    for (const FileEntry& e : fotolar) imza += e.name + '\n' + std::to_string(e.modifiedNanos) + '\n';
    return imza;
}

std::shared_ptr<Texture> FotoGalerisi::Doku(const std::string& ad, int64_t degisim) {
    auto it = onbellek.find(ad);
    if (it != onbellek.end() && it->second.degisim == degisim) return it->second.doku;
    // The entry starts without a texture and is stored even when reading or decoding fails. The
    // same name and change time then returns null at once, without a second try or log line; a new
    // change time replaces the entry.
    Foto f{ad, degisim, nullptr};
    auto bytes = world().files().ReadBytes(world().files().Root() + fotoKlasoru + ad);
    if (bytes) {
        auto t = std::make_shared<Texture>();
        std::string error;
        std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        // Zero sizes are refused because Yenile divides by the texture's height.
        if (t->LoadImage(view, &error) && t->width() > 0 && t->height() > 0) {
            t->setWrap(TextureWrap::Clamp);
            f.doku = t;
        } else {
            log().Warning("FotoGalerisi: " + ad + " is not a readable image (" + error + ")");
        }
    }
    onbellek[ad] = f;
    return f.doku;
}

void FotoGalerisi::Yenile() {
    sonBakis = time().unscaledTime();
    std::vector<FileEntry> dosyalar = Fotolar();
    sonImza = Imza(dosyalar);
    // Newest first; the name breaks ties so the order is the same on every look.
    std::sort(dosyalar.begin(), dosyalar.end(), [](const FileEntry& a, const FileEntry& b) {
        return a.modifiedNanos != b.modifiedNanos ? a.modifiedNanos > b.modifiedNanos : a.name > b.name;
    });

    std::vector<std::shared_ptr<Texture>> dokular;
    int okunan = 0;
    for (const FileEntry& e : dosyalar) {
        // A file that fails to decode takes no slot, so the next older photo moves up into its
        // place.
        if (dokular.size() < kareler.size()) {
            if (auto t = Doku(e.name, e.modifiedNanos)) {
                dokular.push_back(t);
                ++okunan;
            }
        } else {
            ++okunan;  // counted, not decoded: there is no slot for it
        }
    }
    gosterilen = static_cast<int>(dokular.size());
    for (size_t i = 0; i < kareler.size(); ++i) {
        RawImage* kare = kareler[i].get();
        if (!kare) continue;
        bool dolu = i < dokular.size();
        kare->object().SetActive(dolu);
        if (!dolu) continue;
        const auto& t = dokular[i];
        kare->texture = t;
        // The centred part of the photo with the slot's own shape, so it shows unstretched.
        float foto = static_cast<float>(t->width()) / static_cast<float>(t->height());
        // Starting from the photo's own ratio means a slot without a usable rectangle shows the
        // whole photo: both uv sizes come out as 1 and both offsets as 0.
        float yuva = foto;
        if (RectTransform* r = kare->rectTransform()) {
            r->Refresh();
            if (r->size().x > 0 && r->size().y > 0) yuva = r->size().x / r->size().y;
        }
        // Photo wider than the slot: the full height is kept and the sides are cut equally. A
        // 1600x800 photo (ratio 2) in a square slot (ratio 1) gets uvSize {0.5, 1} and uvPosition
        // {0.25, 0}.
        if (foto > yuva) {
            kare->uvSize = {yuva / foto, 1};
            kare->uvPosition = {(1 - yuva / foto) / 2, 0};
        } else {
            // Photo as narrow as the slot or narrower: the full width is kept, and top and bottom
            // are cut. An 800x1600 photo in a square slot gets uvSize {1, 0.5} and uvPosition {0,
            // 0.25}.
            kare->uvSize = {1, foto / yuva};
            kare->uvPosition = {0, (1 - foto / yuva) / 2};
        }
    }
    if (bosDurumObj) bosDurumObj->SetActive(okunan == 0);
    if (sayiTxt) sayiTxt->text = okunan == 0 ? "Henüz fotoğraf yok" : std::to_string(okunan) + " fotoğraf";
}
