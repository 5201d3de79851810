// The image part of a download: entry points, build id and load blocks.
#include "download_steps.h"

#include <cstdio>
#include <vector>

#include "quellink_client/transport_batches.h"
#include "vormak/download_internal.h"
#include "vormak/library.h"
#include "vormak/slut.h"
#include "vormak/xbv.h"

namespace vormak {

namespace {

constexpr const char* kBuildIdTag = "IBIS";
constexpr const char* kNoBuildId = "Failed to get build ID string";

// Entry points from the image's look-up table, or the defaults when the
// image names no table.  False when a named table cannot be read.
bool recordEntryPoints(XbvFile& image) {
    LibraryState& state = library();
    const GenericPointer tablePointer = unpackPointer(image.sltpPointer());
    if (tablePointer.space == 0) {
        state.entryPoint1 = kDefaultEntryPoint1;
        state.entryPoint2 = kDefaultEntryPoint2;
        return true;
    }
    ZandrelSlut table(&image);
    if (!table.readTable(tablePointer)) return false;
    state.entryPoint1 = table.contains(kSlutKeyEntryPoint1) ? table.lookup(kSlutKeyEntryPoint1)
                                                            : GenericPointer{kProgramSpace1, 0};
    state.entryPoint2 = table.contains(kSlutKeyEntryPoint2) ? table.lookup(kSlutKeyEntryPoint2)
                                                            : GenericPointer{kProgramSpace2, 0};
    return true;
}

}  // namespace

int downloadImage(zqcmd_spi& connection, const char* path) {
    XbvFile image(path);
    if (image.status() != kXbvOk) {
        setLastError(image.message());
        return VORMAK_IMAGE_OR_CHANNEL;
    }
    if (!recordEntryPoints(image)) {
        setLastError("Failed to read SLUT");
        return VORMAK_IMAGE_OR_CHANNEL;
    }
    LibraryState& state = library();
    if (!image.infoText(kBuildIdTag, state.buildId, sizeof state.buildId)) {
        std::snprintf(state.buildId, sizeof state.buildId, "%s", kNoBuildId);
        setLastError(kNoBuildId);
        return VORMAK_IMAGE_OR_CHANNEL;
    }
    // All blocks at once, so that a transport that carries many writes per
    // operation sends few; the failing write puts its text into the last error.
    std::vector<quellink::SpaceWrite> blocks;
    for (const XbvChunkFwdl* block = image.nextFwdl(); block != nullptr; block = image.nextFwdl(block)) {
        const GenericPointer where = block->loadPointer();
        blocks.push_back({where.space, where.address, block->wordCount(), block->words.data()});
    }
    return connection.writeBlocksVerified(blocks) ? VORMAK_OK : VORMAK_WRITE_FAILED;
}

}  // namespace vormak
