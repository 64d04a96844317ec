// std::function for headers. libstdc++ keeps it in <bits/std_function.h>;
// <functional> adds std::bind, the searchers and the algorithms they use,
// about 11,000 preprocessed lines a unit, which a header that only holds or
// takes a callable does not need. Units that use the rest of <functional>
// include it themselves.
#pragma once

#include <version>  // defines __GLIBCXX__ for the test below

#if defined(__GLIBCXX__) && __has_include(<bits/std_function.h>)
#include <bits/std_function.h>
#else
#include <functional>
#endif
