// Fuzz target: arbitrary bytes read as a Jet 4.0 dictionary. Refusals must arrive as
// EError; a crash, a hang or a sanitizer report is a finding. The reader reads the fuzzer's
// own buffer, not a copy, so that a read one byte past the end is caught.
#include "dreamdb.h"
#include "platform/errors/errors.h"
#include "platform/jet/jetfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView file(data, qsizetype(size));
    try {
        jet::ReadTable(file, QString::fromLatin1(dreamschema::Table), dreamdb::Columns());
    } catch (const EError&) {
    }
    return 0;
}
