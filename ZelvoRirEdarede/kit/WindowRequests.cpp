/*
 * Holds the one process-wide set of request callbacks, constructed on first use.
 */
#include "kit/WindowRequests.h"

namespace zelvo::app {

WindowRequests& WindowRequests::shared()
{
    static WindowRequests requests;
    return requests;
}

} // namespace zelvo::app
