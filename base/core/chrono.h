// std::chrono's durations, time points and clocks for headers. libstdc++
// keeps them in <bits/chrono.h>; <chrono> adds the calendar, time zones and
// their formatting (with <sstream>), about 4,000 preprocessed lines a unit.
// Units that use those include <chrono> themselves.
#pragma once

#include <version>  // defines __GLIBCXX__ for the test below

#if defined(__GLIBCXX__) && __has_include(<bits/chrono.h>)
#include <bits/chrono.h>
#else
#include <chrono>
#endif
