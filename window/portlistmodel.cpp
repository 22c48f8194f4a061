/*
 * Computes tooltips on request, row 0 for port 1, leaving other roles to the base model.
 */
#include "window/portlistmodel.h"

#include "serial/porttooltip.h"

QVariant PortListModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::ToolTipRole && index.isValid())
        return PortTooltip(index.row() + 1);
    return QStandardItemModel::data(index, role);
}
