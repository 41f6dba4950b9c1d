// What every opener of one search (or one open) is handed: the context it
// works for, the settings as they were when it started, where its notes go,
// the Bluetooth part's state and the flag that cuts its waits short.
#pragma once

#include <memory>

#include "driver/bluetooth_search.h"
#include "driver/driver_context.h"
#include "driver/search_report.h"

namespace brickdrv {

class StopFlag;

struct OpenRun {
  DriverContext& context;
  Settings settings;
  SearchRun& notes;
  BluetoothSearch bluetooth;
  const StopFlag* stop = nullptr;
  std::shared_ptr<struct UsbSession> usb_session;  // made at the first USB look
};

}  // namespace brickdrv
