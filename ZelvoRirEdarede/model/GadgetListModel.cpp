/*
 * Maps the properties of a gadget row type to Qt model roles, and maps a role back to its property
 * when a view asks for data.
 */
#include "model/GadgetListModel.h"

#include <QMetaProperty>

namespace zelvo::app {

GadgetListBase::GadgetListBase(const QMetaObject& rowType, QObject* parent)
    : QAbstractListModel(parent), m_rowType(rowType)
{
    // Starting at propertyOffset leaves out inherited properties. Property index 0 becomes
    // Qt::UserRole + 1, which data() subtracts again.
    for (int i = rowType.propertyOffset(); i < rowType.propertyCount(); ++i)
        m_roles.insert(Qt::UserRole + 1 + i, rowType.property(i).name());
}

int GadgetListBase::role(const char* name) const
{
    const int property = m_rowType.indexOfProperty(name);
    return property < 0 ? -1 : Qt::UserRole + 1 + property;
}

QVariant GadgetListBase::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_roles.contains(role))
        return {};
    return m_rowType.property(role - Qt::UserRole - 1).readOnGadget(gadget(index.row()));
}

void GadgetListBase::rowsChanged(int first, int last) { emit dataChanged(index(first), index(last)); }

} // namespace zelvo::app
