/* The signer and verifier that MuPDF's signature calls take, over OpenSSL: detached PKCS #7
 * signed data from a PKCS #12 certificate, digest and certificate checks against the system's
 * trust store, and the signatory's name. */
#include "orv_pdf.h"
#include "internal.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <dlfcn.h>
#include <string.h>

/* OpenSSL is opened on the first signature request rather than linked: it is the largest library
 * of the worker, and binding it cost every worker start, every PDF export included, more than a
 * millisecond. The names below are OpenSSL's own, read through this table (the defines after the
 * opener), and the stack and free macros of its headers reach the table too. */
#define CRYPTO_FUNCTIONS(X)                                                                                  \
  X(BIO_free) X(BIO_new) X(BIO_s_mem) X(BIO_write) X(CRYPTO_free) X(ERR_clear_error) X(ERR_error_string_n)  \
  X(ERR_get_error) X(EVP_PKEY_free) X(OBJ_obj2nid) X(OPENSSL_sk_find) X(OPENSSL_sk_free) X(OPENSSL_sk_num)   \
  X(OPENSSL_sk_pop_free) X(OPENSSL_sk_value) X(PKCS12_free) X(PKCS12_parse) X(PKCS7_free)                  \
  X(PKCS7_get0_signers) X(PKCS7_sign) X(PKCS7_verify) X(X509_NAME_get_text_by_NID) X(X509_STORE_CTX_free)   \
  X(X509_STORE_CTX_get_error) X(X509_STORE_CTX_init) X(X509_STORE_CTX_new) X(X509_STORE_free)              \
  X(X509_STORE_new) X(X509_STORE_set_default_paths) X(X509_free) X(X509_get_subject_name) X(X509_up_ref)   \
  X(X509_verify_cert) X(d2i_PKCS12) X(d2i_PKCS7) X(i2d_PKCS7) X(i2d_X509)

/* Declares one pointer for each listed function, with the type its header gives it, so calls
   through the table are still checked by the compiler. A function added to the list also needs its
   define below; without it the plain name would refer to the library symbol and need linking. */
#define CRYPTO_POINTER(name) __typeof__(name) *name;
static struct {
  CRYPTO_FUNCTIONS(CRYPTO_POINTER)
} crypto;

/* Throws when OpenSSL's library cannot be opened or lacks a function; opened once. */
static void open_crypto(fz_context *ctx) {
  /* Both outcomes are remembered: opened after a full table, why after a failure. A failed first
     try is not repeated; later calls throw the same stored text. An empty why with opened at 0
     means that no try has been made yet. */
  static int opened;
  static char why[300];
  if (!opened && !why[0]) {
    /* RTLD_NOW resolves the library's own references at once, so an unusable library fails here
       and not in the middle of signing. RTLD_LOCAL keeps its symbols out of the global scope. */
    void *library = dlopen(ORV_CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    const char *missing = NULL;
/* Once missing is set, the condition fails for the remaining names, so the message reports the
   first one not found. The store goes through a void pointer because dlsym returns an object
   pointer, not a function pointer. */
#define CRYPTO_FIND(name) \
  if (library && !missing && !(*(void **)&crypto.name = dlsym(library, #name))) missing = #name;
    CRYPTO_FUNCTIONS(CRYPTO_FIND)
#undef CRYPTO_FIND
    if (!library) fz_snprintf(why, sizeof why, "no OpenSSL: %s", dlerror());
    else if (missing) fz_snprintf(why, sizeof why, "no OpenSSL: %s lacks %s", ORV_CRYPTO_LIBRARY, missing);
    else opened = 1;
  }
  if (!opened) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", why);
}

/* These defines have to follow open_crypto: placed before it, they would rewrite the member names
   in its lookups. A macro is not expanded again inside its own expansion, so BIO_free becomes
   crypto.BIO_free and stops there. Code that uses these names must run after open_crypto has
   succeeded, or it calls through a null pointer; the orv_pdf_ functions below therefore call it
   first. */
#define BIO_free crypto.BIO_free
#define BIO_new crypto.BIO_new
#define BIO_s_mem crypto.BIO_s_mem
#define BIO_write crypto.BIO_write
#define CRYPTO_free crypto.CRYPTO_free
#define ERR_clear_error crypto.ERR_clear_error
#define ERR_error_string_n crypto.ERR_error_string_n
#define ERR_get_error crypto.ERR_get_error
#define EVP_PKEY_free crypto.EVP_PKEY_free
#define OBJ_obj2nid crypto.OBJ_obj2nid
#define OPENSSL_sk_find crypto.OPENSSL_sk_find
#define OPENSSL_sk_free crypto.OPENSSL_sk_free
#define OPENSSL_sk_num crypto.OPENSSL_sk_num
#define OPENSSL_sk_pop_free crypto.OPENSSL_sk_pop_free
#define OPENSSL_sk_value crypto.OPENSSL_sk_value
#define PKCS12_free crypto.PKCS12_free
#define PKCS12_parse crypto.PKCS12_parse
#define PKCS7_free crypto.PKCS7_free
#define PKCS7_get0_signers crypto.PKCS7_get0_signers
#define PKCS7_sign crypto.PKCS7_sign
#define PKCS7_verify crypto.PKCS7_verify
#define X509_NAME_get_text_by_NID crypto.X509_NAME_get_text_by_NID
#define X509_STORE_CTX_free crypto.X509_STORE_CTX_free
#define X509_STORE_CTX_get_error crypto.X509_STORE_CTX_get_error
#define X509_STORE_CTX_init crypto.X509_STORE_CTX_init
#define X509_STORE_CTX_new crypto.X509_STORE_CTX_new
#define X509_STORE_free crypto.X509_STORE_free
#define X509_STORE_new crypto.X509_STORE_new
#define X509_STORE_set_default_paths crypto.X509_STORE_set_default_paths
#define X509_free crypto.X509_free
#define X509_get_subject_name crypto.X509_get_subject_name
#define X509_up_ref crypto.X509_up_ref
#define X509_verify_cert crypto.X509_verify_cert
#define d2i_PKCS12 crypto.d2i_PKCS12
#define d2i_PKCS7 crypto.d2i_PKCS7
#define i2d_PKCS7 crypto.i2d_PKCS7
#define i2d_X509 crypto.i2d_X509

/* OpenSSL's latest error as a MuPDF error. */
static void throw_openssl(fz_context *ctx, const char *what) {
  char text[256];
  /* ERR_get_error takes the oldest queued entry, and the clear discards the rest so that they
     cannot turn up in a later, unrelated message. A zero code means that the queue was empty. */
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code)
    ERR_error_string_n(code, text, sizeof text);
  else
    fz_strlcpy(text, "unknown failure", sizeof text);
  fz_throw(ctx, FZ_ERROR_GENERIC, "%s: %s", what, text);
}

static char *name_entry(fz_context *ctx, X509_NAME *name, int nid) {
  char text[256];
  /* The result is the text length, or -1 when the subject lacks the entry, so an absent and an
     empty entry both give NULL. Text beyond 255 bytes is cut to fit the array. */
  int n = X509_NAME_get_text_by_NID(name, nid, text, sizeof text);
  return n > 0 ? fz_strdup(ctx, text) : NULL;
}

static pdf_pkcs7_distinguished_name *distinguished_name(fz_context *ctx, X509 *cert) {
  if (!cert) return NULL;
  /* The subject is borrowed from cert and must not be freed here. */
  X509_NAME *subject = X509_get_subject_name(cert);
  /* The struct starts zeroed, so if one of the copies below runs out of memory, the cleanup finds
     NULL in the fields not yet filled. */
  pdf_pkcs7_distinguished_name *dn = fz_malloc_struct(ctx, pdf_pkcs7_distinguished_name);
  fz_try(ctx) {
    dn->cn = name_entry(ctx, subject, NID_commonName);
    dn->o = name_entry(ctx, subject, NID_organizationName);
    dn->ou = name_entry(ctx, subject, NID_organizationalUnitName);
    dn->email = name_entry(ctx, subject, NID_pkcs9_emailAddress);
    dn->c = name_entry(ctx, subject, NID_countryName);
  }
  fz_catch(ctx) {
    pdf_signature_drop_distinguished_name(ctx, dn);
    fz_rethrow(ctx);
  }
  return dn;
}

/* All of a stream as an OpenSSL memory reader. */
static BIO *bio_of_stream(fz_context *ctx, fz_stream *in) {
  fz_buffer *buf = fz_read_all(ctx, in, 65536);
  BIO *bio = NULL;
  /* bio is set inside the try and read in the catch, which is reached by a longjmp; fz_var keeps
     the assigned value from being lost. */
  fz_var(bio);
  fz_try(ctx) {
    unsigned char *data = NULL;
    size_t n = fz_buffer_storage(ctx, buf, &data);
    bio = BIO_new(BIO_s_mem());
    if (!bio || (n > 0 && BIO_write(bio, data, (int)n) != (int)n)) throw_openssl(ctx, "the signed bytes");
  }
  /* The memory BIO holds its own copy of the bytes, so the buffer can go on success as well. */
  fz_always(ctx) fz_drop_buffer(ctx, buf);
  fz_catch(ctx) {
    BIO_free(bio);
    fz_rethrow(ctx);
  }
  return bio;
}

/* Signer. */

typedef struct {
  /* Must stay the first member: MuPDF hands the callbacks a pdf_pkcs7_signer pointer, and they
     cast it to orv_signer. */
  pdf_pkcs7_signer base;
  int refs;
  EVP_PKEY *key;
  X509 *cert;
  /* Further certificates from the PKCS #12 file, which sign_bio adds to the signature. The signer
     owns them together with key and cert. */
  STACK_OF(X509) *chain;
  size_t max_size;
} orv_signer;

static pdf_pkcs7_signer *keep_signer(fz_context *ctx, pdf_pkcs7_signer *signer) {
  (void)ctx;
  ((orv_signer *)signer)->refs += 1;
  return signer;
}

static void drop_signer(fz_context *ctx, pdf_pkcs7_signer *signer) {
  orv_signer *s = (orv_signer *)signer;
  /* A signer kept once has refs at 2: the first drop leaves 1 and returns, the second reaches 0
     and frees. */
  if (!s || --s->refs > 0) return;
  /* The OpenSSL free functions accept NULL, which lets orv_pdf_read_pkcs12 drop a signer that is
     only partly filled. */
  EVP_PKEY_free(s->key);
  X509_free(s->cert);
  sk_X509_pop_free(s->chain, X509_free);
  fz_free(ctx, s);
}

static pdf_pkcs7_distinguished_name *signing_name(fz_context *ctx, pdf_pkcs7_signer *signer) {
  return distinguished_name(ctx, ((orv_signer *)signer)->cert);
}

static size_t max_digest_size(fz_context *ctx, pdf_pkcs7_signer *signer) {
  (void)ctx;
  /* MuPDF reserves this much room for the signature before the signed bytes are final, so the size
     was measured in advance by orv_pdf_read_pkcs12. */
  return ((orv_signer *)signer)->max_size;
}

/* The DER bytes of detached signed data over bio, or 0 bytes when OpenSSL refuses. */
static int sign_bio(orv_signer *s, BIO *bio, unsigned char *out, size_t room) {
  /* PKCS7_DETACHED leaves the content out of the result. PKCS7_BINARY stops OpenSSL from
     translating line ends, which would change the digest. */
  PKCS7 *p7 = PKCS7_sign(s->cert, s->key, s->chain, bio, PKCS7_DETACHED | PKCS7_BINARY);
  if (!p7) return 0;
  /* With a NULL output i2d_PKCS7 only reports the length, so a caller that passes no out gets a
     measurement. With an out, a signature of 2100 bytes and a room of 2000 gives 0 and writes
     nothing. */
  int n = i2d_PKCS7(p7, NULL);
  if (n > 0 && out) {
    if ((size_t)n > room) n = 0;
    else {
      /* i2d_PKCS7 moves the pointer it is given past the written bytes, so it gets a copy. */
      unsigned char *at = out;
      i2d_PKCS7(p7, &at);
    }
  }
  PKCS7_free(p7);
  return n > 0 ? n : 0;
}

static int create_digest(fz_context *ctx, pdf_pkcs7_signer *signer, fz_stream *in, unsigned char *digest,
                         size_t length) {
  BIO *bio = bio_of_stream(ctx, in);
  int n = sign_bio((orv_signer *)signer, bio, digest, length);
  BIO_free(bio);
  /* Zero covers both a refusal by OpenSSL and a signature larger than length. The throw does not
     return, which is why bio is freed before it. */
  if (n == 0) throw_openssl(ctx, "the signature");
  return n;
}

pdf_pkcs7_signer *orv_pdf_read_pkcs12(fz_context *ctx, const char *path, const char *password) {
  open_crypto(ctx);
  fz_buffer *file = fz_read_file(ctx, path);
  orv_signer *s = NULL;
  PKCS12 *p12 = NULL;
  fz_var(s);
  fz_var(p12);
  fz_try(ctx) {
    unsigned char *data = NULL;
    size_t n = fz_buffer_storage(ctx, file, &data);
    const unsigned char *at = data;
    p12 = d2i_PKCS12(NULL, &at, (long)n);
    if (!p12) throw_openssl(ctx, "the certificate file");
    s = fz_malloc_struct(ctx, orv_signer);
    /* This one reference belongs to the caller, who gives it up through base.drop. */
    s->refs = 1;
    s->base.keep = keep_signer;
    s->base.drop = drop_signer;
    s->base.get_signing_name = signing_name;
    s->base.max_digest_size = max_digest_size;
    s->base.create_digest = create_digest;
    if (!PKCS12_parse(p12, password ? password : "", &s->key, &s->cert, &s->chain))
      throw_openssl(ctx, "the certificate file");
    if (!s->key || !s->cert) fz_throw(ctx, FZ_ERROR_GENERIC, "the certificate file holds no key and certificate");
    /* Signatures over different bytes differ in length by a few bytes of their DER numbers. */
    BIO *empty = BIO_new(BIO_s_mem());
    /* A trial signature over no bytes yields the size and also shows, before any document is
       touched, that the key and certificate can sign. */
    int size = empty ? sign_bio(s, empty, NULL, 0) : 0;
    BIO_free(empty);
    if (size == 0) throw_openssl(ctx, "the certificate cannot sign");
    /* A trial of 1900 bytes gives a max_size of 2924; create_digest fails if a real signature
       outgrows the room reserved from it. */
    s->max_size = (size_t)size + 1024;
  }
  fz_always(ctx) {
    PKCS12_free(p12);
    fz_drop_buffer(ctx, file);
  }
  fz_catch(ctx) {
    if (s) drop_signer(ctx, &s->base);
    fz_rethrow(ctx);
  }
  return &s->base;
}

/* Verifier. */

typedef struct {
  /* First member for the same reason as in orv_signer: the callbacks cast from it. */
  pdf_pkcs7_verifier base;
  X509_STORE *store;
} orv_verifier;

static void drop_verifier(fz_context *ctx, pdf_pkcs7_verifier *verifier) {
  orv_verifier *v = (orv_verifier *)verifier;
  if (!v) return;
  X509_STORE_free(v->store);
  fz_free(ctx, v);
}

static PKCS7 *read_pkcs7(const unsigned char *signature, size_t len) {
  /* Keeps the cast to long in range even where long has 32 bits. */
  if (len >= 0x7fffffff) return NULL;
  /* Decoding stops at the end of the DER structure and the bytes after it are not looked at, so
     the zero padding that fills up a PDF's reserved signature space is accepted. */
  const unsigned char *at = signature;
  PKCS7 *p7 = d2i_PKCS7(NULL, &at, (long)len);
  /* Other content types use a different member of the union d. The callers read d.sign without
     asking again, so this test has to stay here. */
  if (p7 && !PKCS7_type_is_signed(p7)) {
    PKCS7_free(p7);
    return NULL;
  }
  return p7;
}

/* The first signer's certificate (kept), or NULL. */
static X509 *first_signer(PKCS7 *p7) {
  STACK_OF(X509) *signers = PKCS7_get0_signers(p7, NULL, 0);
  X509 *cert = signers && sk_X509_num(signers) > 0 ? sk_X509_value(signers, 0) : NULL;
  /* The returned stack only borrows its certificates from p7. The extra reference lets cert
     outlive p7 and obliges the caller to free it; the stack is then freed without its elements. */
  if (cert) X509_up_ref(cert);
  sk_X509_free(signers);
  ERR_clear_error();
  return cert;
}

static pdf_signature_error check_certificate(fz_context *ctx, pdf_pkcs7_verifier *verifier, unsigned char *signature,
                                             size_t len) {
  (void)ctx;
  orv_verifier *v = (orv_verifier *)verifier;
  PKCS7 *p7 = read_pkcs7(signature, len);
  if (!p7) return PDF_SIGNATURE_ERROR_UNKNOWN;
  X509 *cert = first_signer(p7);
  pdf_signature_error result = PDF_SIGNATURE_ERROR_NO_CERTIFICATE;
  if (cert) {
    X509_STORE_CTX *check = X509_STORE_CTX_new();
    result = PDF_SIGNATURE_ERROR_UNKNOWN;
    /* The certificates carried in the signature serve only as possible links between the signer
       and a root. Trust itself comes from the store. */
    if (check && X509_STORE_CTX_init(check, v->store, cert, p7->d.sign->cert)) {
      if (X509_verify_cert(check) == 1) {
        result = PDF_SIGNATURE_ERROR_OKAY;
      } else {
        /* A signer's certificate that signed itself gives SELF_SIGNED; a chain ending in a
           self-signed root that the store lacks gives SELF_SIGNED_IN_CHAIN; anything else, such as
           an expired certificate or an issuer not found, gives NOT_TRUSTED. */
        int err = X509_STORE_CTX_get_error(check);
        result = err == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT  ? PDF_SIGNATURE_ERROR_SELF_SIGNED
                 : err == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ? PDF_SIGNATURE_ERROR_SELF_SIGNED_IN_CHAIN
                                                                : PDF_SIGNATURE_ERROR_NOT_TRUSTED;
      }
    }
    X509_STORE_CTX_free(check);
    X509_free(cert);
  }
  PKCS7_free(p7);
  ERR_clear_error();
  return result;
}

static pdf_signature_error check_digest(fz_context *ctx, pdf_pkcs7_verifier *verifier, fz_stream *in,
                                        unsigned char *signature, size_t len) {
  (void)verifier;
  PKCS7 *p7 = read_pkcs7(signature, len);
  if (!p7) return PDF_SIGNATURE_ERROR_UNKNOWN;
  pdf_signature_error result = PDF_SIGNATURE_ERROR_NO_CERTIFICATE;
  X509 *cert = first_signer(p7);
  if (cert) {
    /* Only the presence of a signer's certificate matters here, since PKCS7_verify looks the
       signers up itself. Without one the result stays NO_CERTIFICATE and the stream is not read. */
    X509_free(cert);
    BIO *bio = NULL;
    fz_try(ctx) bio = bio_of_stream(ctx, in);
    fz_catch(ctx) {
      PKCS7_free(p7);
      fz_rethrow(ctx);
    }
    /* The chain is the certificate check's business; this one asks whether the bytes match. */
    result = PKCS7_verify(p7, NULL, NULL, bio, NULL, PKCS7_NOVERIFY | PKCS7_BINARY) == 1
                 ? PDF_SIGNATURE_ERROR_OKAY
                 : PDF_SIGNATURE_ERROR_DIGEST_FAILURE;
    BIO_free(bio);
  }
  PKCS7_free(p7);
  ERR_clear_error();
  return result;
}

static pdf_pkcs7_distinguished_name *signatory(fz_context *ctx, pdf_pkcs7_verifier *verifier, unsigned char *signature,
                                               size_t len) {
  (void)verifier;
  PKCS7 *p7 = read_pkcs7(signature, len);
  if (!p7) return NULL;
  X509 *cert = first_signer(p7);
  pdf_pkcs7_distinguished_name *dn = NULL;
  /* Without a signer's certificate, cert is NULL and distinguished_name returns NULL, so the
     caller gets no name and no error. */
  fz_try(ctx) dn = distinguished_name(ctx, cert);
  fz_always(ctx) {
    X509_free(cert);
    PKCS7_free(p7);
  }
  fz_catch(ctx) fz_rethrow(ctx);
  return dn;
}

pdf_pkcs7_verifier *orv_pdf_new_verifier(fz_context *ctx) {
  open_crypto(ctx);
  orv_verifier *v = fz_malloc_struct(ctx, orv_verifier);
  v->base.drop = drop_verifier;
  v->base.check_certificate = check_certificate;
  v->base.check_digest = check_digest;
  v->base.get_signatory = signatory;
  v->store = X509_STORE_new();
  if (!v->store || !X509_STORE_set_default_paths(v->store)) {
    /* Released before the throw, which does not return; the store may be NULL here, and
       X509_STORE_free accepts that. */
    drop_verifier(ctx, &v->base);
    throw_openssl(ctx, "the trust store");
  }
  return &v->base;
}

void orv_pdf_write_signature_certs(fz_context *ctx, fz_output *out, const char *contents, size_t len) {
  open_crypto(ctx);
  PKCS7 *p7 = read_pkcs7((const unsigned char *)contents, len);
  if (!p7) fz_throw(ctx, FZ_ERROR_SYNTAX, "a signature that is not PKCS #7 signed data");
  STACK_OF(X509) *signers = PKCS7_get0_signers(p7, NULL, 0);
  ERR_clear_error();
  /* Borrowed from p7, so unlike the signers stack it is not freed below. It may be NULL, which
     counts as no certificates. */
  STACK_OF(X509) *carried = p7->d.sign->cert;
  int first = 1;
  fz_try(ctx) {
    fz_write_string(ctx, out, "[");
    int nsigners = signers ? sk_X509_num(signers) : 0, ncarried = carried ? sk_X509_num(carried) : 0;
    /* Pass 0 writes the signers' certificates, pass 1 the carried ones not yet written. With
       signer B and carried A, B and C the order is B, A, C, so a reader finds the signer first. */
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < (pass ? ncarried : nsigners); ++i) {
        X509 *cert = pass ? sk_X509_value(carried, i) : sk_X509_value(signers, i);
        /* The signers stack has no comparison function, so the search compares pointers. That
           suffices because PKCS7_get0_signers, given no other certificates, takes its entries from
           this same carried stack. */
        if (pass && signers && sk_X509_find(signers, cert) >= 0) continue;
        unsigned char *der = NULL;
        /* With der at NULL, i2d_X509 allocates the output itself, which is why OPENSSL_free and
           not fz_free releases it. */
        int n = i2d_X509(cert, &der);
        if (n <= 0) {
          OPENSSL_free(der);
          fz_throw(ctx, FZ_ERROR_SYNTAX, "a certificate that will not encode");
        }
        fz_write_string(ctx, out, first ? "\"" : ",\"");
        for (int k = 0; k < n; ++k) fz_write_printf(ctx, out, "%02x", der[k]);
        fz_write_string(ctx, out, "\"");
        OPENSSL_free(der);
        first = 0;
      }
    }
    fz_write_string(ctx, out, "]");
  }
  fz_always(ctx) {
    sk_X509_free(signers);
    PKCS7_free(p7);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}
