#include <ZYNApi.h>
#include <stdio.h>

int main(void) {
  void* cu = CreateZYNControlUnit();
  int found = ZYNControlUnit_FindDevices(cu); /* opens every board it finds */
  printf("%d boards found\n", found);
  for (int n = 1; n <= found; ++n) { /* device numbers count from 1 */
    const char* model = ZYN_GetBoardProductName(cu, n);
    const char* serial = ZYN_GetBoardSerialNumber(cu, n);
    printf("%d: %s, serial number %s\n", n, model ? model : "?", serial ? serial : "?");
  }
  DeleteZYNControlUnit(cu); /* closes them */
  return 0;
}
