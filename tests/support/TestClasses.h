#pragma once

#include <QByteArray>

#include <initializer_list>

// One test program, several Qt Test classes: "program TestClass [options]"
// runs that class alone, otherwise every class runs with the options given.
struct TTestClass
{
    const char* Name;
    int (*Run)(int argc, char** argv);
};

inline int RunTestClasses(int argc, char** argv, std::initializer_list<TTestClass> classes)
{
    for (const TTestClass& c : classes) {
        if (argc > 1 && qstrcmp(argv[1], c.Name) == 0) {
            argv[1] = argv[0];
            return c.Run(argc - 1, argv + 1);
        }
    }
    int failed = 0;
    for (const TTestClass& c : classes)
        failed += c.Run(argc, argv);
    return failed ? 1 : 0;
}
