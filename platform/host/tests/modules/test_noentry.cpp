// A library that is not a module: it has no orxFunction.
extern "C" int test_noentry_value(void)
{
    return 1;
}
