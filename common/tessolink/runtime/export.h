// The one export macro. The library is built with hidden visibility; only what carries this macro is
// part of its interface.
#pragma once

#define TESSOLINK_API __attribute__((visibility("default")))
