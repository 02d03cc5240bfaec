/*
 * Supplies the default metadata backend, which answers every lookup with nullopt, so callers must
 * cope without a record.
 */
#include "platform/AppMetadata.h"

namespace zelvo::platform {

namespace {

class NoAppMetadata final : public AppMetadata {
public:
    std::optional<AppMetadataRecord> lookup(const std::string&) override { return std::nullopt; }
};

} // namespace

std::shared_ptr<AppMetadata> AppMetadata::makeDefault() { return std::make_shared<NoAppMetadata>(); }

} // namespace zelvo::platform
