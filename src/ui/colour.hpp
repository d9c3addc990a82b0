// Colours of the window: the premultiplied RGBA colours of src/core/colour.hpp, by their names in
// the views' namespace.
#pragma once

#include "core/colour.hpp"

namespace tidebell::ui {

using tidebell::Colour;
using tidebell::from_unmultiplied;
using tidebell::packed;
using tidebell::premultiplied;
using tidebell::rgb;
using tidebell::scaled_channel;
using tidebell::operator*;

}  // namespace tidebell::ui
