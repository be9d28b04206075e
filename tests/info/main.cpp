#include <QApplication>
#include <QByteArray>

int RunLogoTests(int argc, char** argv);
int RunRtfTests(int argc, char** argv);
int RunInfoFormTests(int argc, char** argv);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // "test_info TestRtf [options]" runs one class; otherwise all run.
    const struct
    {
        const char* name;
        int (*run)(int, char**);
    } classes[] = {
        {"TestLogo", RunLogoTests},
        {"TestRtf", RunRtfTests},
        {"TestInfoForm", RunInfoFormTests},
    };
    for (const auto& c : classes) {
        if (argc > 1 && qstrcmp(argv[1], c.name) == 0) {
            argv[1] = argv[0];
            return c.run(argc - 1, argv + 1);
        }
    }
    int failed = 0;
    for (const auto& c : classes)
        failed += c.run(argc, argv);
    return failed ? 1 : 0;
}
