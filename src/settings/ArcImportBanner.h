// The import pane's banner for Arc's sidebar: Arc's icon, "Vos espaces Arc"
// with what the import brings (then what it brought), and the button that
// imports the spaces, "Refaire" afterwards. On a faint coral-to-indigo
// gradient card.
#pragma once

#include "design/DecoratedBin.h"
#include "library/ArcSidebarImport.h"

#include <functional>
#include <optional>

namespace Gtk {
class Button;
class Label;
}

namespace vantrel {

class ArcImportBanner : public DecoratedBin {
public:
    explicit ArcImportBanner(std::function<void()> import);

    void show(const std::optional<BrowserImporter::ArcImportCounts>& result);

    Gtk::Label& detailLabel() { return *m_detail; }
    Gtk::Button& button() { return *m_button; }

    static constexpr double cornerRadius = 14;

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;
    void drawInFront(GtkSnapshot* snapshot, double width, double height) override;

private:
    Gtk::Label* m_detail { nullptr };
    Gtk::Button* m_button { nullptr };
};

}
