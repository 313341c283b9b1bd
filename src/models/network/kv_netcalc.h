#pragma once
// What both network models share besides the tree: the wait runner the load runs under,
// the snapshot of the mobility-group catalogue that validation and save read, and the
// texts of their messages.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TkvMobilityGroup;
class TkvMobilityGroupTable;

// Progress of a load as the wait form shows it (the loads use a maximum of 100).
class TkvNetProgress {
public:
  virtual ~TkvNetProgress() = default;
  virtual void set_maximum(int32_t maximum) = 0;
  virtual void set_position(int32_t position) = 0;
};

// Runs a job on a worker thread while the caller waits (the frames: the legacy wait form;
// tests: a plain thread). run returns after the job has ended.
class TkvNetWaitRunner {
public:
  using TJob = std::function<void(TkvNetProgress& progress)>;
  virtual ~TkvNetWaitRunner() = default;
  virtual void run(const QString& caption, const TJob& job) = 0;
};

// The job on a std::thread, joined before run returns; the progress is recorded.
class TkvNetThreadRunner final : public TkvNetWaitRunner {
public:
  void run(const QString& caption, const TJob& job) override;
  QString caption;
  std::vector<int32_t> positions;  // every position the job set, in order
  int32_t maximum = 0;
};

// The legacy wait form as a runner (Tj_f_load: the frames' one); a template so that this
// library needs no widgets. The job's progress goes to the form's timer fields.
template <class Form>
class TkvNetFormRunner final : public TkvNetWaitRunner {
public:
  explicit TkvNetFormRunner(Form* form) : FForm(form) {}
  void run(const QString& caption, const TJob& job) override {
    struct TFormProgress final : TkvNetProgress {
      Form* form;
      explicit TFormProgress(Form* f) : form(f) {}
      void set_maximum(int32_t maximum) override { form->TimerMax = maximum; }
      void set_position(int32_t position) override { form->TimerPosition = position; }
    } progress(FForm);
    FForm->Execute(
        false, caption,
        [&job, &progress, this](void*) {
          job(progress);
          FForm->Finished = true;
        },
        nullptr);
  }

private:
  Form* FForm;
};

// The catalogue's groups as plain copies, taken on the main thread: the load validates on
// its worker, where the application's catalogue must not be opened.
struct TkvNetMobility {
  int32_t min_id = -1;
  int32_t max_id = -1;
  std::vector<std::shared_ptr<const TkvMobilityGroup>> groups;

  bool valid_id(int32_t id) const { return min_id <= id && id <= max_id; }
  const TkvMobilityGroup* find(int32_t id) const;
};
// Copies of the table's groups (an empty snapshot without a table).
TkvNetMobility kv_net_mobility_of(const TkvMobilityGroupTable* table);
// GetMobilityGroups(true), copied; main thread only.
TkvNetMobility kv_net_mobility_catalogue();

namespace kv_net_text {
QString load_caption();
QString tree_error();
QString not_found();
}  // namespace kv_net_text
