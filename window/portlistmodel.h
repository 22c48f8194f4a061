#pragma once

#include <QStandardItemModel>

// The port list's entries, each with a tooltip that tells which device the entry opens, what
// the system knows of it and whether the current user may open it. Asked at the moment the
// tooltip appears, so a freshly plugged adapter shows up.
class PortListModel : public QStandardItemModel {
    Q_OBJECT
public:
    using QStandardItemModel::QStandardItemModel;
    QVariant data(const QModelIndex& index, int role) const override;
};
