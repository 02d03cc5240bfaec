// The file finder's flow: large files, duplicates and the move to the Trash.
#include "model/AppModel.h"

namespace zelvo::app {

Task<> AppModel::scanLargeFiles() { co_return; }
Task<> AppModel::scanDuplicates() { co_return; }
void AppModel::cancelFileScan() {}
Task<std::optional<FileTrash::Outcome>> AppModel::trashFiles(std::vector<FoundFile>) { co_return std::nullopt; }

} // namespace zelvo::app
