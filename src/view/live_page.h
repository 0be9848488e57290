// The page of zelko-view -serve: a bar of controls over the recorded page,
// which is loaded again from a snapshot of the search as the search moves.
#pragma once

#include <string>

namespace zelko::view {

// The page's text; title is the query, escaped here.
std::string LivePage(const std::string& title);

}  // namespace zelko::view
