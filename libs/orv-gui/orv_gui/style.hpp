// Style as data: lengths, colours, the box, flex and paint properties, text styles and state styles.
#pragma once

#include <orv_gui/style/style.hpp>
