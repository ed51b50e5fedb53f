#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace quillon {

// One element of the network list document: its name, its attributes in the
// order they were read or first written (the file keeps that order), and its
// child elements. Text between elements carries no meaning in this format and
// is not kept. The element owns its children.
class NetListElement
{
public:
    using Attribute = QPair<QString, QString>;

    explicit NetListElement(QString name);
    NetListElement(const NetListElement&) = delete;
    NetListElement& operator=(const NetListElement&) = delete;

    const QString& Name() const { return m_name; }

    // The value, or "" when the attribute is missing.
    const QString& AttributeValue(const QString& name) const;
    bool HasAttribute(const QString& name) const;
    // Replaces the value in place, or appends the attribute when missing.
    void SetAttribute(const QString& name, const QString& value);
    const QList<Attribute>& Attributes() const { return m_attributes; }

    int ChildCount() const { return int(m_children.size()); }
    // Null when the index is out of range.
    NetListElement* Child(int index) const;
    int IndexOf(const NetListElement* child) const;
    NetListElement* AppendChild(std::unique_ptr<NetListElement> child);
    NetListElement* AppendChild(const QString& name);
    // At that index (clamped to the ends).
    NetListElement* InsertChild(int index, std::unique_ptr<NetListElement> child);
    // Removes the child and hands it over; null when out of range.
    std::unique_ptr<NetListElement> TakeChild(int index);
    void RemoveChild(int index);
    // Removes every child the test picks, in one walk; the number removed.
    int RemoveChildrenWhere(const std::function<bool(const NetListElement&)>& test);
    // The first child of that element name whose "name" attribute equals the
    // text exactly (a missing attribute counts as ""), or null.
    NetListElement* FindChild(const QString& elementName, const QString& nameAttribute) const;

    // A deep copy.
    std::unique_ptr<NetListElement> Clone() const;

private:
    QString m_name;
    QList<Attribute> m_attributes;
    std::vector<std::unique_ptr<NetListElement>> m_children;
};

} // namespace quillon
