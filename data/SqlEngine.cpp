#include "SqlEngine.h"

namespace ds {

SqlCursor::Fetched SqlCursor::fetchInto(RowDestination& to) {
    if (!fetch(to.large)) {
        return Fetched::Nothing;
    }
    const std::size_t size = PackedSize(to.large);
    if (size > to.largestCopied || !to.batch.fits(size)) {
        return Fetched::IntoLarge;
    }
    to.batch.append(to.large, size);
    return Fetched::IntoBatch;
}

}  // namespace ds
