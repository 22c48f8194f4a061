/*
 * Turns a link problem, or a failed write to a file, into one sentence for the technician. For
 * files the cause is worked out from the state of the disk at the time of the call, after the
 * failure.
 */
#include "assistantwindow/problemtext.h"

#include <QDir>
#include <QFileInfo>

QString ProblemText::forPort(const QString& port, LinkProblem problem, const QString& detail) {
    switch (problem) {
    case LinkProblem::NotFound:
        return tr("串口 %1 不存在").arg(port);
    case LinkProblem::InUse:
        return tr("串口 %1 正被其他程序占用，或当前用户无权打开它").arg(port);
    case LinkProblem::Gone:
        return tr("串口 %1 断开了：适配器被拔出或失去供电").arg(port);
    case LinkProblem::CannotWrite:
        return tr("无法向串口 %1 发送（%2）").arg(port, detail);
    case LinkProblem::RateRefused:
        return tr("串口 %1 不接受 %2 波特").arg(port, detail);
    case LinkProblem::CannotOpen:
        return tr("无法打开串口 %1（%2）").arg(port, detail);
    // None leaves the switch and gets the text for a closed port.
    case LinkProblem::None:
        break;
    }
    return tr("串口 %1 已关闭").arg(port);
}

QString ProblemText::forFile(const QString& path, const QString& detail) {
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    // Checked before the permissions, because a missing folder also counts as not writable and
    // would be reported as a lack of rights.
    if (!folder.exists())
        return tr("文件夹 %1 不存在").arg(QDir::toNativeSeparators(folder.filePath()));
    // An existing file is judged by its own permission, a new one by its folder's.
    if ((file.exists() && !file.isWritable()) || (!file.exists() && !folder.isWritable()))
        return tr("没有写入 %1 的权限").arg(QDir::toNativeSeparators(path));
    return tr("无法写入 %1（%2）").arg(QDir::toNativeSeparators(path), detail);
}
