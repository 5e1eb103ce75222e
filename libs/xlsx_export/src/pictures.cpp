/*
 * Places a sheet's pictures in the worksheet and sizes each to the area its anchor covers.
 * write_pictures decodes the base64 data, lets anchor_to_pixels turn the two corners into a cell,
 * offsets and a pixel size, and inserts the image at scale 1. The image's own size is known only
 * after that, so the real scale is then set on the stored object through picture_scale. A picture
 * that fails on the way is skipped, and the returned count leaves it out.
 */
#include "xlsx_export/pictures.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "container/base64.h"
#include "xlsx_export/placement.h"

namespace qiro::xlsx_export {

// An own size below 1 px counts as 1, so the division never meets zero. 200 px placed for an image
// of 400 gives 0.5.
double picture_scale(uint32_t placed, double own) {
    double s = double(placed) / std::max(own, 1.0);
    return std::isfinite(s) ? s : 1;
}

namespace {

// The object the writer just added: the last of the sheet's images.
lxw_object_properties* last_image(lxw_worksheet* ws) {
    lxw_object_properties* last = nullptr;
    lxw_object_properties* p = nullptr;
    STAILQ_FOREACH(p, ws->image_props, list_pointers) last = p;
    return last;
}

}  // namespace

size_t write_pictures(lxw_worksheet* ws, const exchange::XlsxSheet& sheet,
                      const std::optional<exchange::Defaults>& defaults) {
    size_t written = 0;
    for (const exchange::PictureOut& pic : sheet.pictures) {
        std::string bytes;
        if (pic.data.empty() || !container::base64_decode_into(bytes, pic.data)) continue;
        AnchorPlacement at = anchor_to_pixels(pic.from, pic.to, sheet, defaults);
        lxw_image_options opts{};
        opts.x_offset = static_cast<int32_t>(std::min<uint32_t>(at.x_offset, INT32_MAX));
        opts.y_offset = static_cast<int32_t>(std::min<uint32_t>(at.y_offset, INT32_MAX));
        opts.x_scale = 1;
        opts.y_scale = 1;
        if (!pic.descr.empty()) opts.description = const_cast<char*>(pic.descr.c_str());
        // Compared with the last image after the call, so that the scale is never set on an
        // earlier picture's object.
        lxw_object_properties* before = last_image(ws);
        lxw_error err = worksheet_insert_image_buffer_opt(
            ws, at.row, static_cast<lxw_col_t>(at.column),
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &opts);
        if (err != LXW_NO_ERROR) continue;
        lxw_object_properties* added = last_image(ws);
        if (!added || added == before) continue;
        // The writer reads the image's size and resolution from its header
        // alone and shows it at 96 dpi: the scale is taken against that.
        double x_dpi = added->x_dpi > 0 ? added->x_dpi : 96;
        double y_dpi = added->y_dpi > 0 ? added->y_dpi : 96;
        // An image 300 px wide at 150 dpi shows at 300 * 96 / 150 = 192 px; placed at 96 px it
        // gets scale 0.5.
        added->x_scale = picture_scale(at.width, added->width * 96 / x_dpi);
        added->y_scale = picture_scale(at.height, added->height * 96 / y_dpi);
        ++written;
    }
    return written;
}

}  // namespace qiro::xlsx_export
