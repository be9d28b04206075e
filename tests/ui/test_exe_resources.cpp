// What Explorer, the taskbar and the loader read from ferlo.exe itself: the
// version record, the icon in every size the program uses, the manifest.
#include "desktop/WindowsApi.h"

#include <QStringList>
#include <QtTest>

#include <set>
#include <vector>

class TestExeResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void versionRecord_data();
    void versionRecord();
    void iconSizes();
    void manifest();

private:
    HMODULE exe_ = nullptr;
};

namespace {

const wchar_t* ExePath()
{
    static const std::wstring path = QStringLiteral(FERLO_EXE).toStdWString();
    return path.c_str();
}

#pragma pack(push, 2)
struct TGroupIconEntry
{
    BYTE Width, Height, Colours, Reserved;
    WORD Planes, BitCount;
    DWORD Bytes;
    WORD Id;
};
struct TGroupIconHeader
{
    WORD Reserved, Type, Count;
};
#pragma pack(pop)

QByteArray Resource(HMODULE module, LPCWSTR type, LPCWSTR name)
{
    HRSRC info = ::FindResourceW(module, name, type);
    if (!info)
        return {};
    HGLOBAL data = ::LoadResource(module, info);
    return QByteArray(static_cast<const char*>(::LockResource(data)),
                      int(::SizeofResource(module, info)));
}

} // namespace

void TestExeResources::initTestCase()
{
    exe_ = ::LoadLibraryExW(ExePath(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY2(exe_, FERLO_EXE);
}

void TestExeResources::cleanupTestCase()
{
    if (exe_)
        ::FreeLibrary(exe_);
}

void TestExeResources::versionRecord_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("product") << "ProductName"
                             << "Ferlo";
    QTest::newRow("product version") << "ProductVersion" << FERLO_VERSION;
    QTest::newRow("file version") << "FileVersion" << FERLO_VERSION;
    QTest::newRow("description") << "FileDescription"
                                 << "Ferlo – Oberfläche für den MP3-Encoder LAME";
    QTest::newRow("file name") << "OriginalFilename"
                               << "ferlo.exe";
}

// Read as Explorer's Properties read it, through the version API, in the
// German block the translation table names.
void TestExeResources::versionRecord()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(ExePath(), &ignored);
    QVERIFY(size > 0);
    std::vector<char> block(size);
    QVERIFY(::GetFileVersionInfoW(ExePath(), 0, size, block.data()));

    struct
    {
        WORD Language, CodePage;
    }* translation = nullptr;
    UINT length = 0;
    QVERIFY(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
    QCOMPARE(length, UINT(4));
    QCOMPARE(translation->Language, WORD(0x0407)); // German (Germany)
    QCOMPARE(translation->CodePage, WORD(1200));   // Unicode

    const std::wstring path =
        QStringLiteral("\\StringFileInfo\\040704B0\\%1").arg(key).toStdWString();
    wchar_t* text = nullptr;
    QVERIFY(::VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length));
    QCOMPARE(QString::fromWCharArray(text), value);

    VS_FIXEDFILEINFO* fixed = nullptr;
    QVERIFY(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const QStringList parts = QStringLiteral(FERLO_VERSION).split(u'.');
    QCOMPARE(fixed->dwProductVersionMS,
             DWORD(MAKELONG(parts.at(1).toUInt(), parts.at(0).toUInt())));
    QCOMPARE(fixed->dwFileType, DWORD(VFT_APP));
}

// The first icon group, the one the shell shows, holds every size the
// windows carry, and the shell loads it at the sizes it asks for.
void TestExeResources::iconSizes()
{
    const QByteArray group = Resource(exe_, RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    QVERIFY(size_t(group.size()) >= sizeof(TGroupIconHeader));
    const auto* header = reinterpret_cast<const TGroupIconHeader*>(group.constData());
    QCOMPARE(header->Type, WORD(1));
    QCOMPARE(size_t(group.size()),
             sizeof(TGroupIconHeader) + header->Count * sizeof(TGroupIconEntry));
    const auto* entries = reinterpret_cast<const TGroupIconEntry*>(header + 1);
    std::set<int> sizes;
    for (WORD i = 0; i < header->Count; ++i) {
        QCOMPARE(entries[i].Width, entries[i].Height);
        QCOMPARE(entries[i].BitCount, WORD(32)); // with an alpha channel
        sizes.insert(entries[i].Width == 0 ? 256 : entries[i].Width);
    }
    std::set<int> expected;
    for (const QString& size : QStringLiteral(FERLO_ICON_SIZES).split(u','))
        expected.insert(size.toInt());
    QCOMPARE(sizes, expected);

    for (int size : {16, 32, 48}) {
        HICON icon = nullptr;
        QVERIFY(::PrivateExtractIconsW(ExePath(), 0, size, size, &icon, nullptr, 1, 0) == 1);
        ICONINFO info{};
        QVERIFY(::GetIconInfo(icon, &info));
        BITMAP bitmap{};
        QVERIFY(::GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap));
        QCOMPARE(int(bitmap.bmWidth), size);
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
    }
}

// The manifest asks for what the program needs, and the loader takes it.
void TestExeResources::manifest()
{
    const QByteArray xml = Resource(exe_, RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
    QVERIFY(!xml.isEmpty());
    for (const char* part :
         {"level=\"asInvoker\"", ">PerMonitorV2, PerMonitor</dpiAwareness>", ">true/pm</dpiAware>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""})
        QVERIFY2(xml.contains(part), part);

    ACTCTXW context{};
    context.cbSize = sizeof(context);
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = ExePath();
    context.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    HANDLE handle = ::CreateActCtxW(&context);
    QVERIFY2(handle != INVALID_HANDLE_VALUE, "the loader refuses the manifest");
    ::ReleaseActCtx(handle);
}

QTEST_GUILESS_MAIN(TestExeResources)
#include "test_exe_resources.moc"
