#pragma once

#include "veltaroguilib.h"

#include "accountstate/accountstate.h"
#include "folderman/folderman.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWizard>

#include <memory>

namespace HVX {

class FolderWizardPrivate;

// "Add Space": picks one space of the account that has no sync folder yet and works out the folder for it,
// asking for the local root of all spaces when the account has none and for folders to leave out when there
// are no virtual files. It creates nothing; the caller hands the result to the folder manager.
class HVX_GUI_EXPORT FolderWizard : public QWizard
{
    Q_OBJECT
public:
    enum PageType {
        Page_Source = 0,
        Page_Space = 1,
        Page_SelectiveSync = 2,
    };
    Q_ENUM(PageType)

    FolderWizard(const AccountStatePtr &accountState, QWidget *parent = nullptr);
    ~FolderWizard() override;

    // Call once, after the wizard was accepted. With a local root page, the chosen root becomes the account's
    // default sync root first, so the space's folder lies below it.
    FolderMan::SyncConnectionDescription result();

private:
    std::unique_ptr<FolderWizardPrivate> _d;
};

// The texts as rich text for a warning label: one text plain after its prefix, several as a list.
HVX_GUI_EXPORT QString formatWarnings(const QStringList &warnings, bool isError = false);

}
