// Extraction with several threads decoding at once. The calling thread
// walks the selected entries in order and prepares each one ahead of its
// turn (local header, password check, destination folder) without raising
// anything; a worker then opens the file unnamed, reads the entry's stored
// bytes with pread, decodes them into the file, checks them and, when they
// are sound, sets the file's time and mode. Each entry's turn comes in
// entry order on the calling thread: its events are raised, its progress
// is raised while its worker runs, and its verdict is given (the file
// given its name, or why not), so a handler sees what a run on one thread
// shows it. Until its verdict a file has no name: a cancel or a failure
// drops it and nothing is left. While the calling thread waits for a
// worker it decodes small entries waiting to start itself, rather than
// sleep and be woken once per entry.
//
// Whatever asks a person something is left for the entry's turn, when
// every earlier entry is done: an entry whose password check fails, whose
// file exists with OverwriteMode Prompt, or whose path touches an earlier
// entry's not yet placed is prepared again at its turn and done on the
// calling thread, exactly as on one thread; one that waits only for an
// earlier entry's path is prepared ahead again once that entry is placed.
// An entry prepared with a password that has changed since is prepared
// again too. A folder entry's folder is made as it is prepared, so the
// entries inside it need not wait for its turn.
#include "DestFile.h"
#include "EngineErrors.h"
#include "ExtractRun.h"
#include "LFNFileStream.h"
#include "OrderedWorkers.h"
#include "PendingPaths.h"

#include <atomic>
#include <cerrno>
#include <deque>
#include <unistd.h>

namespace movrel {

namespace {

// How long the calling thread waits for a worker before it raises
// progress and lets the window answer again.
constexpr std::chrono::milliseconds kProgressWait{50};

// The worker's side of one entry: its progress, and the flags that stop it.
class TJobWatch final : public TDecodeWatch {
public:
    explicit TJobWatch(const std::atomic<bool>& stopAll) : stopAll_(stopAll) {}
    void Advanced(uint64_t written, size_t) override { written_.store(written, std::memory_order_relaxed); }
    void CheckStop() override
    {
        if (stop.load(std::memory_order_relaxed) || stopAll_.load(std::memory_order_relaxed))
            throw EUserCanceled("User Aborted Operation");
    }
    uint64_t Written() const { return written_.load(std::memory_order_relaxed); }

    // Whether the worker could open the entry's file, told as soon as it
    // knows, so that a file that cannot be made fails before its start
    // event, as it does on one thread.
    void Opened(bool ok)
    {
        open_.store(ok ? kOpen : kNotOpen);
        open_.notify_all();
    }
    void WaitOpened()
    {
        for (int state = open_.load(); state == kUnknown; state = open_.load())
            open_.wait(state);
    }

    std::atomic<bool> stop{false};

private:
    enum { kUnknown, kOpen, kNotOpen };
    std::atomic<int> open_{kUnknown};
    std::atomic<uint64_t> written_{0};
    const std::atomic<bool>& stopAll_;
};

// An entry's stored bytes read at their offset, never through the
// stream's position, so that workers read the one archive side by side.
class TReadAtInput final : public TEntryInput {
public:
    TReadAtInput(int fd, int64_t offset, const std::string& shown, TJobWatch& watch)
        : fd_(fd), pos_(offset), shown_(shown), watch_(watch)
    {
    }
    void Read(uint8_t* buf, size_t len) override
    {
        watch_.CheckStop();
        while (len) {
            ssize_t got = ::pread(fd_, buf, len, off_t(pos_));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw EFileError(SystemErrorText("Cannot read file", shown_, errno));
            if (got == 0)
                throw EFatalUnzipError();
            buf += got;
            len -= size_t(got);
            pos_ += got;
        }
    }

private:
    int fd_;
    int64_t pos_;
    const std::string& shown_;
    TJobWatch& watch_;
};

// A plan prepared ahead of its turn, and its worker's watch when its data
// are being decoded. Both are shared with the job, which may outlive the
// entry's turn (an entry dropped while its worker still runs).
struct TAheadEntry {
    std::shared_ptr<TEntryPlan> plan;
    std::shared_ptr<TJobWatch> watch;  // null: nothing to decode
    bool taken = false;                // its result was taken
};

class TAheadRun {
public:
    TAheadRun(TExtractRun& run, unsigned threads)
        : run_(run), archiveFd_(run.Archive().Handle()), archiveName_(run.Archive().FileName()),
          workers_(threads, kMaxAhead)
    {
        run_.pending = &pending_;
    }
    ~TAheadRun()
    {
        run_.pending = nullptr;
        stopAll_.store(true);
        workers_.Cancel();
    }

    void Run(const std::vector<int>& selected)
    {
        size_t next = 0;
        bool waiting = false;  // the entry at next waits for its turn
        for (;;) {
            while (!waiting && next < selected.size() && ahead_.size() < kMaxAhead && !workers_.Full()) {
                waiting = !PrepareAhead(selected[next]);
                if (!waiting)
                    ++next;
            }
            if (!ahead_.empty()) {
                TakeTurn();
                if (waiting && !clashesWith_.empty() && !pending_.Clashes(clashesWith_))
                    waiting = false;  // the path it waited for is placed: prepare it again
                continue;
            }
            if (next == selected.size())
                break;
            run_.ExtractEntry(selected[next++]);  // its turn, with nothing ahead of it
            waiting = false;
        }
    }

private:
    // Prepares the entry and hands its decoding to a worker; false when it
    // must wait for its turn.
    bool PrepareAhead(int index)
    {
        auto plan = std::make_shared<TEntryPlan>();
        plan->index = index;
        clashesWith_.clear();
        if (run_.Prepare(*plan, false) == TExtractRun::TPrepared::AtItsTurn) {
            // a path clash is checked before any question
            if (!run_.testOnly && pending_.Clashes(plan->Path()))
                clashesWith_ = plan->Path();
            return false;
        }
        TAheadEntry a{plan, nullptr};
        if (plan->state == TEntryPlan::Decode) {
            a.watch = std::make_shared<TJobWatch>(stopAll_);
            workers_.Submit([plan, watch = a.watch, fd = archiveFd_, &name = archiveName_] {
                bool opened = false;
                try {
                    opened = OpenPlanFile(*plan);
                } catch (...) {
                    watch->Opened(false);
                    throw;
                }
                watch->Opened(opened);
                if (!opened)
                    return TDecodeOutcome{};
                TReadAtInput in(fd, plan->dataOffset, name, *watch);
                TDecodeOutcome o = DecodePlan(*plan, in, *watch);
                StampWhenSound(*plan, o);
                return o;
            }, Traits(plan->entry));
        }
        if (!run_.testOnly && plan->state != TEntryPlan::Folder)
            pending_.Add(plan->Path());
        ahead_.push_back(std::move(a));
        return true;
    }

    void TakeTurn()
    {
        TAheadEntry a = std::move(ahead_.front());
        ahead_.pop_front();
        TEntryPlan& p = *a.plan;
        struct TPathRelease {
            TPendingPaths& pending;
            std::string path;
            ~TPathRelease() { pending.Remove(path); }
        } release{pending_, run_.testOnly || p.state == TEntryPlan::Folder ? std::string() : p.Path()};
        run_.CheckStop();
        if (p.state == TEntryPlan::Decode && p.entry.IsEncrypted() && p.password != run_.z.Password) {
            Drop(a);
            run_.ExtractEntry(p.index);
            return;
        }
        if (a.watch && p.openByWorker) {
            a.watch->WaitOpened();
            if (!p.openFailure.empty()) {
                Drop(a);
                p.state = TEntryPlan::Fail;
                p.failure = p.openFailure;
            }
        }
        run_.Turn(p, [&] { return Await(a); });
        Drop(a);
        if (run_.retry)
            run_.ExtractEntry(p.index);
    }

    // The worker's result for the entry at its turn; its progress is raised
    // meanwhile and a cancel is taken.
    TDecodeOutcome Await(TAheadEntry& a)
    {
        a.taken = true;
        uint64_t shown = 0;
        while (!workers_.NextReady(std::chrono::milliseconds(0))) {
            if (!workers_.RunShortJobHere() && workers_.NextReady(kProgressWait))
                break;
            run_.ShowProgress(*a.plan, a.watch->Written(), shown);
            run_.CheckStop();
        }
        TDecodeOutcome o;
        try {
            o = workers_.Next();
        } catch (const EZipError&) {
            run_.ShowProgress(*a.plan, a.watch->Written(), shown);  // what was written before the failure
            throw;
        }
        run_.ShowProgress(*a.plan, o.written, shown);
        run_.CheckStop();  // a cancel asked at any time before the verdict keeps the entry out
        return o;
    }

    // Stops the entry's worker and takes its result unseen (an entry
    // skipped at its turn, or prepared again).
    void Drop(TAheadEntry& a)
    {
        if (!a.watch || a.taken)
            return;
        a.taken = true;
        a.watch->stop.store(true);
        try {
            workers_.Next();
        } catch (const EZipError&) {
        }
    }

    static constexpr size_t kMaxAhead = 64;
    // An entry this small, stored and decoded, takes a few milliseconds at
    // most whatever its method: the calling thread may decode it itself
    // while it waits, and still raise progress and take a cancel in time.
    // Large entries are started largest first, so that the last one does
    // not run alone at the end. Short ones keep their order: started in
    // turn they are mostly done before the calling thread needs them, which
    // keeps the decoding it does itself to what it would otherwise wait for.
    static TOrderedWorkers<TDecodeOutcome>::TJobTraits Traits(const TZipHeaderInfo& e)
    {
        constexpr int64_t kShort = 512 * 1024;
        const bool isShort = e.CompressedSize <= kShort && e.UncompressedSize <= uint64_t(kShort);
        return {isShort ? 0 : e.UncompressedSize, isShort};
    }

    TExtractRun& run_;
    std::atomic<bool> stopAll_{false};
    TPendingPaths pending_;
    std::deque<TAheadEntry> ahead_;
    std::string clashesWith_;  // the path the entry waiting for its turn clashes with
    const int archiveFd_;
    const std::string archiveName_;
    // last: destroyed first, its workers joined while what they use lives
    TOrderedWorkers<TDecodeOutcome> workers_;
};

}  // namespace

void ExtractOnWorkers(TExtractRun& run, const std::vector<int>& selected, unsigned threads)
{
    TAheadRun ahead(run, threads);
    ahead.Run(selected);
}

}  // namespace movrel
