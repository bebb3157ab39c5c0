/*
 * Turns raw bytes into displayable QStrings by trying decoders from the strictest to one that
 * accepts any byte, and hands file paths to QFile's own name conversion in both directions.
 */
#include "app/gui_text.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

namespace vormel::app {

namespace {

QByteArray bytesOf(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString displayText(std::string_view bytes) {
    const QByteArray raw = bytesOf(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString asUtf8 = utf8(raw);
    // The assignment to a QString runs the decoder, so hasError means something only after it.
    if (!utf8.hasError())
        return asUtf8;
    QStringDecoder shiftJis("Shift_JIS");
    if (shiftJis.isValid()) {
        const QString asShiftJis = shiftJis(raw);
        if (!shiftJis.hasError())
            return asShiftJis;
    }
    return QString::fromLatin1(raw);
}

QString pathText(std::string_view path) {
    return QFile::decodeName(bytesOf(path));
}

std::string pathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace vormel::app
