// The trace as the page embeds it: a head and parts, each a JSON script
// element of a few megabytes, so that no text the browser holds comes near
// its limit on one string (about 512 MB) and a million co-trees load in
// seconds. The form is described in docs/design.md; the page's
// page/trace_data.js reads it.
#pragma once

#include <string>

#include "view/output.h"

namespace zelko::view {

void AppendPageTrace(std::string& out, const Run& run);

}  // namespace zelko::view
