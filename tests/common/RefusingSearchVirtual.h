// RefusingSearchVirtual: every remote operation answers 0, so that an implementation for tests overrides
// only the operations it serves and the rest fail the way a refusing server fails them.
#pragma once

#include "libtrov/protocol/ZOT_SearchVirtual.h"

class RefusingSearchVirtual : public ZOT_SearchVirtual {
public:
    int IsLocal() override { return 1; }

#define REFUSING_SEARCH_METHOD(Name, order, req, rep)                                                        \
    int Name(ZOT_SEARCH_PARAMS(order, req, rep)) override {                                                  \
        return 0;                                                                                            \
    }
    ZOT_SEARCH_OPERATIONS(REFUSING_SEARCH_METHOD)
#undef REFUSING_SEARCH_METHOD
};
