/* A user's program: built against the installed tree only. */
#include <ZYNApi.h>
#include <stdio.h>

/* Every failed check prints to stderr which stage went wrong and returns 1. From
   CreateZYNControlUnit on, each failing path deletes the control unit before it returns, so a
   check added between here and the final delete has to do the same. */
int main(void) {
  if (ZYNAPI_ValidateVersion(7, 0) != 0) {
    fprintf(stderr, "the library does not take interface 7.0\n");
    return 1;
  }
  /* The installed header and library agree on the layout they share. */
  if (ZYNAPI_GetObjectSize(3) != (int64_t)sizeof(ZYNInfoListEntry)) {
    /* %zu fits sizeof directly, while int64_t may be long or long long depending on the platform,
       hence the cast to match %lld. */
    fprintf(stderr, "ZYNInfoListEntry: header %zu bytes, library %lld\n", sizeof(ZYNInfoListEntry),
            (long long)ZYNAPI_GetObjectSize(3));
    return 1;
  }
  /* The sample unpacking links, though its name lies outside the families. */
  const uint16_t packed[1] = {0x03FF};
  /* The second sample starts at 1 so that the 0 expected below must have been written by the call.
     In the first, the ten set bits of 0x03FF land at the top of the word: 0x03FF << 6 is 0xFFC0. */
  uint16_t unpacked[2] = {0, 1};
  if (unpack10to16(packed, unpacked, 2, sizeof unpacked) != 1 || unpacked[0] != 0xFFC0 || unpacked[1] != 0) {
    fprintf(stderr, "unpack10to16 answers 0xFFC0 0x0000 wrongly\n");
    return 1;
  }
  void* cu = CreateZYNControlUnit();
  if (!cu) {
    fprintf(stderr, "no control unit\n");
    return 1;
  }
  /* Read here but judged only after the last delete, so its failure path has nothing left to
     release. */
  int opened = ZYNControlUnit_NofZYN(cu);
  /* A per-model family without its board answers its absent values. */
  if (VexloAA_GetNofBatches(cu, 1) != 0 || VexloAA_ReadRegister(cu, 1, 0) != 0x0FFFFFFFu ||
      VexloAA_SetWordsPerBatch(cu, 1, 512) != 1) {
    fprintf(stderr, "VexloAA_ functions answer a missing board wrongly\n");
    DeleteZYNControlUnit(cu);
    return 1;
  }
  /* Each Gen5 family links and answers an absent device as it says. */
  unsigned int edge = 0;
  int* revision = ZYN318_GetRevision(cu, 1);
  /* The answer for an absent device differs by family: the edge reads 1 from ZYN318 and ZYN326 but
     0 from ZYN509. */
  if (revision != NULL || ZYN318_GetExternTrigEdge(cu, 1) != 1 || ZYN326_GetExternTrigEdge(cu, 1) != 1 ||
      ZYN517_WriteAlgoRegister(cu, 1, 0x2C00, 1) != 0 || ZYN509_GetExternTrigEdge(cu, 1) != 0 ||
      ZYN509_GetComFlashEnableBit(cu, 1) != 0 || ZYN509_GetPtrDataChA(cu, 1) != NULL ||
      ZYN326_SendIPCommand(cu, 1, 1, 2, 3, 4, &edge) != 0) {
    fprintf(stderr, "a Gen5 family answers an absent device wrongly\n");
    DeleteZYNControlUnit(cu);
    return 1;
  }
  /* Each Gen6 family likewise. */
  unsigned int mode = 5;
  unsigned char ready = 0;
  if (ZYN305_GetPtrData(cu, 1) != NULL || ZYN305_SetPPTActive(cu, 1, 1) != 0 ||
      ZYN504_GetExternTrigEdge(cu, 1) != 0 || ZYN504_SetDelayLineValuesDirect(cu, 1, 1, 2) != 0 ||
      ZYN721_GetInterleavingIPEstimationMode(cu, 1, 0, &mode) != 0 || mode != 5 ||
      ZYN721_StorePCIeConfig(cu, 1, NULL) != 0 || ZYN9000_GetRevision(cu, 1) != NULL ||
      ZYN9000_WaveformAveragingGetStatus(cu, 1, &ready, &mode) != 0 || ZYN9000_SetExtTrigThreshold(cu, 1, 2, 0.5) != 0) {
    fprintf(stderr, "a Gen6 family answers an absent device wrongly\n");
    DeleteZYNControlUnit(cu);
    return 1;
  }
  unsigned int family = 0;
  if (BKU_GetZYNType(cu, 1) != 0 || BKU_GetProductFamily(cu, 1, &family) != 0 || BKU_GetPtrData(cu, 1) != NULL ||
      ZYNXPU_GetZYNType(cu, 1) != 0 || ZYNXPU_GetZYNXPUOption(cu, 1) != NULL) {
    fprintf(stderr, "BKU_ or ZYNXPU_ functions answer a missing board wrongly\n");
    DeleteZYNControlUnit(cu);
    return 1;
  }
  /* Set afresh because the averaging status call above also received &mode and its effect on it is
     not checked. */
  mode = 7;
  if (RXT23_GetZYNType(cu, 1) != 0 || RXT23_GetExternTrigEdge(cu, 1) != 0 ||
      RXT23_GetInterleavingIPEstimationMode(cu, 1, 0, &mode) != 0 || mode != 7 || RXT23_GetPtrStream(cu, 1) != NULL ||
      RXT23_PllReg(cu, 1, 0x232, 1, 0xFF) != 0) {
    fprintf(stderr, "RXT23_ functions answer a missing board wrongly\n");
    DeleteZYNControlUnit(cu);
    return 1;
  }
  DeleteZYNControlUnit(cu);
  if (opened != 0) {
    fprintf(stderr, "a new control unit holds %d devices\n", opened);
    return 1;
  }
  return 0;
}
