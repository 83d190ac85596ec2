// The house-advert lists in the data folder name their media and click-through pages by paths
// on this server ("/media/banner/a.png"); each answer names them by the origin the request
// reached, so the lists hold on whatever host and port the stand-in runs. Internal to server/.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace services {

// The route pattern of the lists: /vornaxAd.txt and /vornaxAd<COUNTRY>.txt.
inline constexpr const char* kHouseListPattern = R"(/vornaxAd[A-Za-z]{0,8}\.txt)";

// The list with every text that is a path on this server ("/..." but not "//...") prefixed by
// origin; nullopt when the list is no JSON this can rewrite (it is then served as it is).
std::optional<std::string> ListWithOrigin(std::string_view list, std::string_view origin);

}  // namespace services
