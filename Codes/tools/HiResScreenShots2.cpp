// A preset name is used only when it is a plain file name: a name with a path separator or "..",
// or a control character, would place the photo outside the photo folder, so the time-stamped
// name is used instead (logged). The PNG goes through an atomic write, so a failed write leaves
// no partial file behind.
#include "Codes/tools/HiResScreenShots2.h"

#include <ctime>

#include "engine/core/World.h"
#include "engine/platform/Files.h"
#include "engine/platform/Image.h"
#include "engine/render/Renderer.h"

using namespace engine;

namespace {
constexpr const char* kFolder = "screenshots";

bool PlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}
}  // namespace

void HiResScreenShots2::Fields(FieldVisitor& v) {
    v("fotoCamera", fotoCamera);
    v("kayitliDosyaAdi", kayitliDosyaAdi);
    v("polaroidDosyaYolu", polaroidDosyaYolu);
}

void HiResScreenShots2::Bindings(BindingVisitor& b) {
    b("KameradanGoruntuKaydet3", &HiResScreenShots2::KameradanGoruntuKaydet3);
    b("TakeHiResShot", &HiResScreenShots2::TakeHiResShot);
    b("SetKayitliDosyaAdi", &HiResScreenShots2::SetKayitliDosyaAdi);
}

void HiResScreenShots2::KameradanGoruntuKaydet3() {
    std::string savePath = ScreenShotName(0);
    polaroidDosyaYolu = savePath;
    CaptureObject(savePath);
    if (!kayitliDosyaAdi.empty()) dosyaAdi = kayitliDosyaAdi;
    kayitliDosyaAdi.clear();  // a preset name serves one photo only
}

std::string HiResScreenShots2::ScreenShotName(int32_t index) {
    const auto seconds = static_cast<int32_t>(static_cast<int64_t>(std::time(nullptr)));
    dosyaAdi = std::to_string(seconds) + "_" + std::to_string(index);
    if (!kayitliDosyaAdi.empty()) {
        if (PlainFileName(kayitliDosyaAdi)) dosyaAdi = kayitliDosyaAdi;
        else
            log().Warning("HiResScreenShots2: preset name \"" + LogValue(kayitliDosyaAdi, 60) +
                          "\" is not a plain file name; the time-stamped name is used");
    }
    Files& files = world().files();
    files.CreateFolder(kFolder);
    return files.Root() + "/" + kFolder + "/" + dosyaAdi + ".png";
}

bool HiResScreenShots2::CaptureObject(const std::string& savePath) {
    Files& files = world().files();
    const std::string prefix = files.Root() + "/" + kFolder + "/";
    if (savePath.rfind(prefix, 0) != 0 || !files.Resolve(savePath.substr(files.Root().size() + 1))) {
        log().Error("HiResScreenShots2: " + LogValue(savePath, 120) + " is not in the photo folder; no photo saved");
        return false;
    }
    Renderer* renderer = world().FindSystem<Renderer>();
    if (!fotoCamera || !renderer || !renderer->ready()) {
        log().Error(std::string("HiResScreenShots2: ") + (fotoCamera ? "no renderer" : "fotoCamera is not set") +
                    "; no photo saved");
        return false;
    }
    Image image = renderer->RenderToImage(*fotoCamera, world().screenWidth(), world().screenHeight());
    if (image.rgba.empty()) {
        log().Error("HiResScreenShots2: the photo camera could not be rendered; no photo saved");
        return false;
    }
    const std::string png = EncodePng(image);
    const std::string relative = savePath.substr(files.Root().size() + 1);
    if (png.empty() || !files.WriteText(relative, png)) {
        log().Error("HiResScreenShots2: cannot write " + savePath + "; no photo saved");
        return false;
    }
    log().Info("Fotoğraf kaydedildi: " + savePath);
    return true;
}
