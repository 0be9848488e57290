// The explorer page's script and style, bundled at build time; both empty
// when the build had no npm.
#pragma once

namespace zelko::view {
extern const char kPageScript[];
extern const char kPageStyle[];
}  // namespace zelko::view
