#pragma once

#include <string>

namespace varneo::notifications {

// The product's logo as a 256 x 256 RGBA PNG, built once.
const std::string& popup_icon_png();

// "data:image/png;base64," and the icon in standard Base64.
const std::string& popup_icon_data_url();

}  // namespace varneo::notifications
