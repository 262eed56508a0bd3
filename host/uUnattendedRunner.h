// The unattended run: the integrations named on the command line, one after the other,
// in the order given; termination requests; the program's exit code.
#pragma once

#include <QString>
#include <QStringList>

class TAppServices;
class TRunControl;

// What the runner was asked to do, already taken apart from the command line.
struct TUnattendedOptions {
  // "-" followed by an integration's word, any letter case; others match nothing.
  QStringList Parameters;
  // The runs write previews only; the log says so first (AnnounceDryRun, right after the
  // start-up banner) and last (at the end of Run).
  bool DryRun = false;
  // --since as a local date-time; 0 when not given.
  double Since = 0;
};

class TUnattendedRunner {
public:
  // Both must outlive the runner; the modules must be loaded before Run.
  TUnattendedRunner(TAppServices& services, TRunControl& runControl, TUnattendedOptions options);

  // Runs every parameter in order, each run ending before the next parameter is looked
  // at. A termination request skips the remaining parameters. Returns ExitCode().
  int Run();
  static void AnnounceDryRun(TAppServices& services);
  // Runs every integration whose word matches parameter, one after the other. False,
  // with a warning logged, when nothing matched.
  bool RunCommandLineParam(const QString& parameter);

  // ecRunFailed when any run failed (or the start-up was refused), else
  // ecUnknownParameter when a parameter matched nothing, else ecSuccess.
  int ExitCode() const;
  static int ExitCodeFor(bool runFailed, bool unknownParameter);
  // --since later than the watermark of a named integration would skip what lies between
  // the two for good: the reason (naming that watermark), or empty when every named
  // integration may start there.
  QString SinceRefusal();

private:
  void RecordModuleLoad();

  TAppServices& FServices;
  TRunControl& FRunControl;
  TUnattendedOptions FOptions;
  bool FirstCLAction = true;
  bool FUnknownParameter = false;
  bool FSinceRefused = false;
};
