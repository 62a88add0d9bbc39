#include "app/files/dnd.h"

namespace quillon::app::files {

DragLabels DragLabels::from(const CopyCatalog& catalog) {
    return {copy_text(catalog, "drag", "items"), copy_text(catalog, "drag", "copy"),
            copy_text(catalog, "drag", "move")};
}

}  // namespace quillon::app::files
