// The drawings capture: shapes and charts of a sheet's drawing the model
// cannot hold. Nothing is kept from a drawing yet; the drawings reader alone
// reads pictures and charts, and reports the rest.

#include "xlsx_keep/capture.h"

namespace qiro::xlsx_keep {

void capture_drawing(const zip::package&, std::string_view, std::string_view, CaptureState&) {}

}  // namespace qiro::xlsx_keep
