// Logo timings at 477 x 125: the tabled DrawPlasma against the direct
// per-pixel formula in the same run, BlurLogo, one animation step, and the
// CPU share of the animation while the window is open.
#include "core/Fonts.h"
#include "info/InfoForm.h"
#include "tests/support/PlasmaReference.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int Width = 477;
constexpr int Height = 125;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds per call, median of runs; setUp is not timed.
double Time(int runs, const std::function<void()>& setUp, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        setUp();
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return Median(ms);
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QRandomGenerator random(20260101);
    TPlasmaFactors factors;
    const auto newFactors = [&] {
        RandomizePlasma(factors, [&] { return random.generateDouble(); });
    };
    QImage tabled(Width, Height, QImage::Format_BGR888);
    QImage direct(Width, Height, QImage::Format_BGR888);

    bool identical = true;
    const double drawMs = Time(301, newFactors, [&] { DrawPlasma(factors, tabled); });
    const double directMs = Time(31, newFactors, [&] { DrawPlasmaDirect(factors, direct); });
    for (int i = 0; i < 50; ++i) {
        newFactors();
        DrawPlasma(factors, tabled);
        DrawPlasmaDirect(factors, direct);
        identical = identical && SamePixels(tabled, direct);
    }
    std::printf("DrawPlasma %dx%d  tabled median %.3f ms  direct median %.3f ms  %.0fx faster  "
                "bit-identical (50 patterns): %s   [target <= 1 ms, >= 20x]\n",
                Width, Height, drawMs, directMs, directMs / drawMs, identical ? "yes" : "NO");

    const QFont font = PixelFont("Verdana", 64, true, true); // the logo panel's
    const TLogoText text = MeasureLogoText(font, Width, Height);
    QImage image = tabled;
    const double blurMs = Time(
        501, [] {}, [&] { BlurLogo(image, text, Qt::black); });
    const double passMs = Time(
        501, [] {}, [&] { BlurPixels(image); });
    std::printf("BlurLogo %dx%d  median %.3f ms (of which the blur pass %.3f ms)   "
                "[target <= 0.5 ms]\n",
                Width, Height, blurMs, passMs);

    // The window open on the about tab: timer steps every 2 s.
    TInfoForm form;
    form.show();
    QCoreApplication::processEvents();
    const double stepMs = Time(
        101, [] {}, [&] { form.ProceedTimerTimer(); });
    int steps = 0;
    QObject::connect(form.ProceedTimer, &QTimer::timeout, [&steps] { ++steps; });
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(10100, &app, &QCoreApplication::quit);
    app.exec();
    const double cpu = CpuSeconds() - cpu0;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    std::printf("Animation  one step (blur + paint) median %.3f ms = %.3f %% of a 2 s period; "
                "open %.1f s with %d steps: %.3f %% of one core   [target < 1 %%]\n",
                stepMs, stepMs / 2000 * 100, seconds, steps, cpu / seconds * 100);
    return identical ? 0 : 1;
}
