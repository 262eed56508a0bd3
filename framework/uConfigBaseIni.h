// Base classes of every settings class: the section and INI file an object lives in, and
// the hand-written style whose subclasses read and write each key themselves.
#pragma once

#include <QString>

class TBaseCustomConfigSettings {
public:
  explicit TBaseCustomConfigSettings(const QString& ASection) : FSection(ASection) {}
  virtual ~TBaseCustomConfigSettings() = default;

  const QString& AppDataPath() const { return FAppDataPath; }
  void SetAppDataPath(const QString& value) { FAppDataPath = value; }
  const QString& GetSection() const { return FSection; }
  void SetSection(const QString& value) { FSection = value; }
  const QString& GetConfigFilename() const { return FConfigfilename; }
  void SetConfigFilename(const QString& value) { FConfigfilename = value; }

  // Both throw EProgrammingError when the file name or section is missing, and pass on
  // the errors of the INI facility or the engine (see the subclasses).
  virtual void Save() = 0;
  virtual void Load() = 0;

  // The class name used in messages ("TLogSettings").
  virtual QString ClassName() const = 0;

protected:
  // Throws EProgrammingError "<Operation>: Did not set configuration filename: <class>"
  // or "...configuration Section name: ..." when the object is not ready.
  void ValidateConfig(const QString& Operation) const;

private:
  QString FAppDataPath;
  QString FSection;
  QString FConfigfilename;
};

// Hand-written settings: Load and Save validate, then call the subclass's hooks, which
// open the INI file and handle each key; INI errors reach the caller.
class TCustomConfigSettings : public TBaseCustomConfigSettings {
public:
  using TBaseCustomConfigSettings::TBaseCustomConfigSettings;
  void Save() override;
  void Load() override;

protected:
  virtual void SaveSettings() = 0;
  virtual void LoadSettings() = 0;
};
