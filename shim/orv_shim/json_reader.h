/* A JSON reader for the layer's request texts. Nodes point into the parsed document and live
 * until it is dropped; a missing member or element is NULL. Nothing here throws. */
#ifndef ORV_PDF_JSON_READER_H
#define ORV_PDF_JSON_READER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orv_pdf_json orv_pdf_json;
typedef struct orv_pdf_json_node orv_pdf_json_node;

enum { ORV_JSON_NULL, ORV_JSON_BOOL, ORV_JSON_NUMBER, ORV_JSON_STRING, ORV_JSON_ARRAY, ORV_JSON_OBJECT };

/* NULL when the text is no JSON document. */
orv_pdf_json *orv_pdf_json_parse(const char *text);
void orv_pdf_json_drop(orv_pdf_json *json);
const orv_pdf_json_node *orv_pdf_json_root(const orv_pdf_json *json);

int orv_pdf_json_type(const orv_pdf_json_node *node); /* -1 for NULL */
/* Members of an object in their written order, elements of an array. */
int orv_pdf_json_size(const orv_pdf_json_node *node);
const orv_pdf_json_node *orv_pdf_json_at(const orv_pdf_json_node *node, int index);
const char *orv_pdf_json_key_at(const orv_pdf_json_node *node, int index);
const orv_pdf_json_node *orv_pdf_json_get(const orv_pdf_json_node *node, const char *key);
const char *orv_pdf_json_string(const orv_pdf_json_node *node); /* NULL unless a string */
double orv_pdf_json_number(const orv_pdf_json_node *node);      /* 0 unless a number */

#ifdef __cplusplus
}
#endif

#endif
