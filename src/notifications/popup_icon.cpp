/*
 * Builds the pop-up icon from the default window icon. The PNG is encoded once on first use, and
 * the data URL is built once from it; both live in function-local statics.
 */
#include "notifications/popup_icon.h"

#include "common/base64.h"
#include "config/window_icon.h"
#include "notifications/png_encoder.h"

namespace varneo::notifications {

const std::string& popup_icon_png() {
  static const std::string png = [] {
    const config::RgbaImage logo = config::default_window_icon();
    return encode_rgba_png(logo.width, logo.height, logo.rgba);
  }();
  return png;
}

const std::string& popup_icon_data_url() {
  static const std::string url = "data:image/png;base64," + base64_encode(popup_icon_png());
  return url;
}

}  // namespace varneo::notifications
