#include "tags/SourceLength.h"

#include <QFile>
#include <algorithm>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

double SourceSeconds(const QString& path)
{
#ifdef Q_OS_WIN
    const std::wstring name = path.toStdWString();
    TagLib::FileRef ref(name.c_str(), true, TagLib::AudioProperties::Fast);
#else
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileRef ref(name.constData(), true, TagLib::AudioProperties::Fast);
#endif
    if (ref.isNull() || !ref.audioProperties())
        return 0;
    return std::max(0, ref.audioProperties()->lengthInMilliseconds()) / 1000.0;
}
