/*
 * Keeps one process-wide list of answers behind a mutex; readers get copies, which they can walk
 * while other threads go on recording.
 */
#include "platform/cfapi/answers.h"

#include <QtCore/QMutex>

namespace HVX::PlatformLayer::CloudFiles::Answers {

namespace {
    QMutex mutex;
    // Hands out the list itself, so callers must hold the mutex while they use the reference.
    QList<Answer> &answers()
    {
        static QList<Answer> list;
        return list;
    }
}

QList<Answer> all()
{
    QMutexLocker lock(&mutex);
    return answers();
}

QList<Answer> ofTransfer(TransferKey key)
{
    QMutexLocker lock(&mutex);
    QList<Answer> out;
    for (const Answer &answer : std::as_const(answers())) {
        if (answer.transferKey == key) {
            out.append(answer);
        }
    }
    return out;
}

void clear()
{
    QMutexLocker lock(&mutex);
    answers().clear();
}

void record(Answer answer)
{
    answer.thread = QThread::currentThreadId();
    QMutexLocker lock(&mutex);
    answers().append(std::move(answer));
}

}
