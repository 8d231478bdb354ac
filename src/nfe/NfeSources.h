#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// The files an import is given: XML files, folders (their .xml and .zip files, read recursively)
// and .zip files (their .xml members). Nothing is ever extracted to disk; every text is read into
// memory up to NfeReader::kMaxBytes and no further.
namespace NfeSources {

struct Item
{
    QString name;     // the file, or "archive.zip:member.xml"
    QByteArray bytes; // the text, when it was read
    QString reason;   // why it was not read (empty when it was)
};

// Calls each for every file the paths name, one at a time and in a stable order (a folder's files
// sorted by path), so that memory holds one file at a time however many there are.
void read(const QStringList& paths, const std::function<void(const Item&)>& each);

// True for a name inside a .zip that points out of it ("../x", "/etc/x", "C:\x").
bool isUnsafeMemberName(const QString& name);

} // namespace NfeSources
