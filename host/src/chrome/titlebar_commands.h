#pragma once
// The integrated title bar: the page draws the caption inside its tab strip
// over a window made without the system frame.
#include <string>
#include <string_view>

#include "lib/call.h"

namespace host {

// The frame a window gets when the person has not chosen one.
inline constexpr bool kIntegratedByDefault = true;

// Whether the window is made with the integrated caption: a stored "system"
// or "integrated" wins; anything else (a missing setting is null) leaves the
// default.
template <class J>
bool integrated_frame(const J& stored_choice) {
    if (stored_choice.is_string()) {
        const auto& s = stored_choice.template get_ref<const std::string&>();
        if (s == "system") return false;
        if (s == "integrated") return true;
    }
    return kIntegratedByDefault;
}

// The caption style the page knows: "adwaita", "breeze" or "system".
std::string caption_style(std::string_view theme, std::string_view desktop);
// The toolkit's decoration layout kept to minimize, maximize and close, each
// once, as "left:right" ("appmenu:close" gives ":close").
std::string caption_layout(std::string_view layout);
// A PNG picture as a data URL.
std::string png_data_url(std::string_view bytes);
// The answer of titlebar_appearance for these facts.
Json titlebar_appearance_json(const CaptionFacts& facts);

Answer titlebar_default(Call& call);
Answer titlebar_appearance(Call& call);
Answer titlebar_install(Call& call);
Answer titlebar_max_hovered(Call& call);
Answer titlebar_set_max_button(Call& call);

}  // namespace host
