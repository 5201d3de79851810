// benchkit._benchkit: the toolkit's C APIs and design cores for the benchkit
// package, which wraps them in Python classes.
#include "binding.h"

PYBIND11_MODULE(_benchkit, m) {
    using namespace benchkit::python;
    m.doc() = "The bench toolkit's libraries and design cores; use them through the benchkit package.";
    registerFailures();
    bindTransport(m);
    bindDut(m);
    bindMib(m);
    bindEeprom(m);
    bindFir(m);
    bindIir(m);
}
