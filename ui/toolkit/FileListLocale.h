// The file dialog's list with its sizes and times written in the application's locale; Qt writes
// them in the system's, which stays English when the user has set no language.
#pragma once

#include <QIdentityProxyModel>

namespace kalvero {

// Over the dialog's file system model; any other model is shown as it is.
class FileListLocale : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override;
};

} // namespace kalvero
